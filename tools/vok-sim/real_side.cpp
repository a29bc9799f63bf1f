// vok-sim on Android 14's own binder: the four services are processes of their own, which the
// supervisor starts, SIGKILLs and drives through their control channels. The library's and the
// platform's log lines come through liblog's logger hook, the services' calls as the supervisor
// receives them.
#include <android/binder_process.h>
#include <android/log.h>
#include <host/pause.h>
#include <realbinder/log_watch.h>
#include <realbinder/supervisor.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "device_side.h"

namespace vok::sim {

namespace {

using realbinder::LogLine;
using realbinder::LogWatch;
using realbinder::Supervisor;

// The library's threads besides the program's own: callbacks and death notifications arrive
// on these.
constexpr uint32_t kBinderThreads = 3;

// What a client logs after each failed look-up.
constexpr std::string_view kLookupLine = "remain rery getService count: ";

const char* clientTag(Service service) {
    switch (service) {
        case Service::Ao:
            return "vok_zantu-ao";
        case Service::Druvo:
            return "vok_zantu-druvo";
        case Service::Motion:
            return "vok_zantu-motion";
        case Service::Face:
            return "vok_zantu-faceid";
    }
    return "";
}

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEF";
    return priority >= 0 && priority < 8 ? kLetters[priority] : '?';
}

// "MM-DD HH:MM:SS.mmm  PID  TID P TAG: TEXT", as logcat's threadtime, for a line being logged
// on the calling thread now.
std::string threadtime(const LogLine& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c ", local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
             static_cast<int>(getpid()), static_cast<int>(gettid()), priorityLetter(line.priority));
    return prefix + line.tag + ": " + line.text;
}

// Each service process names the callbacks it receives L1, L2, ... by itself. The transcript
// numbers them as the simulated device does, across every service and instance, in the order
// they first arrive: a callback is the same one only within one process, where it can tell.
class CallbackNames {
  public:
    // The call's arguments with each name outside a string literal renumbered.
    std::string rename(const std::string& args, pid_t process) {
        std::string out;
        for (size_t i = 0; i < args.size();) {
            char c = args[i];
            if (c == '"') {
                size_t end = i + 1;
                while (end < args.size() && args[end] != '"') end += args[end] == '\\' ? 2 : 1;
                end = std::min(end + 1, args.size());
                out.append(args, i, end - i);
                i = end;
            } else if (c == 'L' && (i == 0 || !isalnum(static_cast<unsigned char>(args[i - 1]))) &&
                       i + 1 < args.size() && isdigit(static_cast<unsigned char>(args[i + 1]))) {
                size_t end = i + 1;
                while (end < args.size() && isdigit(static_cast<unsigned char>(args[end]))) ++end;
                int local = std::stoi(args.substr(i + 1, end - i - 1));
                auto [it, added] = global.try_emplace({process, local}, last + 1);
                if (added) ++last;
                out += "L" + std::to_string(it->second);
                i = end;
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

  private:
    std::map<std::pair<pid_t, int>, int> global;
    int last = 0;
};

// What the hooks use. Never destroyed: binder threads may still log or call back while the
// process exits, and the service processes end only with it.
struct Shared {
    explicit Shared(Output& out) : out(out) {}

    Output& out;
    Supervisor supervisor;
    std::atomic<bool> printing{true};
    std::mutex mutex;
    CallbackNames names;
    // Per service: failed look-ups still to come before its hidden instance registers.
    std::map<Service, int> hidden;
    // Kill traps armed and not yet taken, and services whose trap has been taken.
    std::set<std::pair<Service, std::string>> traps;
    std::set<Service> trapped;

    void onLog(const LogLine& line) {
        countLookup(line);
        if (!printing) return;
        out.log(line.tag, line.text,
                out.logFormat() == Output::Format::Threadtime ? threadtime(line)
                                                              : realbinder::formatLine(line));
    }

    void onCall(const host::device::ServiceCall& call, pid_t process) {
        std::lock_guard<std::mutex> lock(mutex);
        if (traps.erase({call.service, call.operation}) > 0) trapped.insert(call.service);
        if (printing) {
            out.line(host::device::ServiceCall{call.service, call.operation,
                                               names.rename(call.args, process)}
                             .line());
        }
    }

    // The hidden instance registers during the pause that follows its last failed look-up, so
    // the next look-up finds it, as on the simulated device.
    void countLookup(const LogLine& line) {
        if (line.text.compare(0, kLookupLine.size(), kLookupLine) != 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = hidden.begin(); it != hidden.end(); ++it) {
            if (line.tag != clientTag(it->first) || --it->second > 0) continue;
            Service service = it->first;
            hidden.erase(it);
            host::pause::atPause(1, [this, service] { supervisor.registerNow(service); });
            return;
        }
    }
};

class RealSide : public DeviceSide {
  public:
    explicit RealSide(Shared& shared) : shared(shared), supervisor(shared.supervisor) {}

    std::string refusal(Feature feature) const override {
        switch (feature) {
            case Feature::Hold:
                return "hold runs only on the stand-in: Android 14's binder delivers a death "
                       "notification as soon as the process is gone";
            case Feature::Release:
                return "device release runs only on the stand-in: Android 14's binder holds no "
                       "death notification back";
            case Feature::AtLink:
                return "at-link runs only on the stand-in: nothing outside the library can stop "
                       "it between its interface check and its death link";
            case Feature::Stale:
                return "stale runs only on the stand-in: servicemanager hands out no binder of a "
                       "death it has been told of";
        }
        return "";
    }

    bool isRunning(Service service) const override { return supervisor.isRunning(service); }
    bool start(Service service, int hiddenLookups) override {
        supervisor.endImpostor(service);
        if (hiddenLookups == 0) return supervisor.start(service);
        if (!supervisor.start(service, false)) return false;
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.hidden[service] = hiddenLookups;
        return true;
    }
    bool kill(Service service, bool /*hold*/) override { return supervisor.kill(service); }
    bool killAtLink(Service, bool) override { return false; }
    bool killStale(Service, int) override { return false; }
    bool restartStale(Service, int) override { return false; }
    bool killOn(Service service, const std::string& operation, bool /*hold*/) override {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.traps.insert({service, operation});
        }
        return supervisor.killOn(service, operation);
    }
    void release() override {}
    bool restart(Service service) override { return supervisor.restart(service); }
    bool declare(Service service) override { return supervisor.declare(service); }
    bool undeclare(Service service) override { return supervisor.undeclare(service); }
    bool impostor(Service service) override { return supervisor.impostor(service); }

    bool setAnswer(Service service, const std::string& operation, Answer answer) override {
        return supervisor.setAnswer(service, operation, answer);
    }
    bool resetAnswer(Service service, const std::string& operation) override {
        return supervisor.resetAnswer(service, operation);
    }
    bool setNested(Service service, bool on) override { return supervisor.setNested(service, on); }
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) override {
        return supervisor.aoDone(pipelineId, resultValue, data);
    }
    int aoError(int32_t pipelineId, int32_t errcode) override {
        return supervisor.aoError(pipelineId, errcode);
    }
    bool setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) override {
        return supervisor.setDruvoCapabilities(std::move(clientTypes));
    }
    bool setDruvoHandleStart(int64_t start) override {
        return supervisor.setDruvoHandleStart(start);
    }
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues) override {
        return supervisor.druvoEvent(clientType, eventCode, intValues, longValues);
    }
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) override {
        return supervisor.motionEvent(motionType, motionData);
    }

    void recordCallable(const std::string& name, const std::string& args) override {
        if (shared.printing) shared.out.line(host::device::formatCallable(name, args));
    }

    // A taken trap's death handled, the services' callbacks returned, and nothing of the
    // library or the platform running in this process.
    void settle() override {
        std::set<Service> died;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            died.swap(shared.trapped);
        }
        for (Service service : died) supervisor.waitForDeath(service);
        supervisor.waitForCallbacks();
        supervisor.waitForQuiet();
    }

    // The service processes are left to end with this one: a kill now would only start
    // recoveries while the program exits. The manifest is servicemanager's for the next program.
    void finish() override {
        settle();
        for (Service service : host::device::kServices) supervisor.declare(service);
        shared.printing = false;
        supervisor.setCallObserver(nullptr);
        LogWatch::instance().setObserver(nullptr);
    }

  private:
    Shared& shared;
    Supervisor& supervisor;
};

}  // namespace

std::unique_ptr<DeviceSide> makeDeviceSide(const Settings& settings, Output& out) {
    if (settings.trace) {
        fprintf(stderr,
                "vok-sim: --trace runs only on the stand-in: it shows the stand-in's own "
                "platform calls\n");
        return nullptr;
    }
    // The platform's own lines carry the program's name: the same whatever path started it.
    __android_log_set_default_tag("vok-sim");
    host::pause::setTimeScale(settings.timeScale);
    ABinderProcess_setThreadPoolMaxThreadCount(kBinderThreads);
    ABinderProcess_startThreadPool();
    Shared& shared = *new Shared(out);
    LogWatch::instance().setObserver([&shared](const LogLine& line) { shared.onLog(line); });
    shared.supervisor.setCallObserver([&shared](const host::device::ServiceCall& call,
                                                pid_t process) { shared.onCall(call, process); });
    // The services' own log lines are theirs, not the transcript's, unless asked for.
    setenv("VOK_SERVICE_LOG", "/dev/null", 0);
    // All four at once: each start waits for its registration.
    std::atomic<bool> started{true};
    std::vector<std::thread> starting;
    for (Service service : host::device::kServices) {
        starting.emplace_back([&shared, &started, service] {
            if (!shared.supervisor.start(service)) started = false;
        });
    }
    for (std::thread& thread : starting) thread.join();
    if (!started) {
        fprintf(stderr, "vok-sim: the four service processes did not start\n");
        return nullptr;
    }
    return std::make_unique<RealSide>(shared);
}

}  // namespace vok::sim
