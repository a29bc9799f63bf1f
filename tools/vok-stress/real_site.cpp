// The service processes of Android 14's own binder as a run's site: a death is a SIGKILL, a
// start a new process, both through the supervisor. A real death cannot be held back, nor come
// at the interface check, nor leave servicemanager answering with the dead binder, so those
// faults of the simulated device have no counterpart here.
#include <android/binder_process.h>
#include <host/pause.h>
#include <realbinder/log_watch.h>
#include <realbinder/supervisor.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "site.h"
#include "struck.h"

namespace {

using host::device::Service;
using vok::realbinder::LogWatch;
using vok::realbinder::Supervisor;

using ProcessStrike = Struck<Supervisor>;

const Fault<Supervisor> kFaults[] = {
        {"kill, start",
         [](ProcessStrike& p) {
             p.services.killNoWait(p.service);
             p.services.start(p.service);
         }},
        {"restart", restartFault<Supervisor>},
        {"down past the look-ups",
         [](ProcessStrike& p) {
             // Down while the callers make calls of their own, which give up on it.
             p.services.killNoWait(p.service);
             p.s.pacing.waitForCalls(Pacing::Waiter::Fault,
                                     p.s.pacing.callsDone() + p.s.threads * 8);
             p.services.start(p.service);
         }},
        {"die on an operation of the replay",
         [](ProcessStrike& p) {
             p.services.killOn(p.service, p.pickReplayOperation());
             p.s.pacing.withGate([&] { p.services.restart(p.service); });
             p.startIfDown();
         }},
        {"die during a recovery", dieDuringRecoveryFault<Supervisor>},
        {"kill, wait, start", killWaitStartFault<Supervisor>},
};

class RealSite : public DrivenSite<Supervisor, std::size(kFaults)> {
  public:
    explicit RealSite(const Settings& settings) : DrivenSite(kFaults) {
        host::pause::setTimeScale(settings.timeScale);
        // Four binder threads, as the library asks of the process.
        ABinderProcess_setThreadPoolMaxThreadCount(3);
        ABinderProcess_startThreadPool();
        services = std::make_unique<Supervisor>();
    }

    bool startAll() { return services->startAll(); }

    void waitIdle() override {
        // The callbacks the services were asked for come from threads of their own.
        for (Service s : host::device::kServices) services->drainCallbacks(s);
        std::set<pid_t> own;
        {
            std::lock_guard<std::mutex> lock(threadsMutex);
            own = threads;
        }
        Supervisor::waitForIdleBinderThreads(own);
    }
    void enterThread() override {
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.insert(gettid());
    }

    // The log since the last clear, then the calls the services received meanwhile: two
    // records, each in its own order.
    std::vector<std::string> timeline() override {
        std::vector<std::string> out;
        std::vector<vok::realbinder::LogLine> lines = LogWatch::instance().lines();
        for (size_t i = logMark; i < lines.size(); ++i) {
            out.push_back(vok::realbinder::formatLine(lines[i]));
        }
        for (const std::string& line : services->callLines()) out.push_back(line);
        return out;
    }
    void clearCapture() override {
        logMark = LogWatch::instance().size();
        services->clearCalls();
    }

  private:
    std::mutex threadsMutex;
    std::set<pid_t> threads;
    size_t logMark = 0;
};

}  // namespace

std::unique_ptr<Site> makeSite(const Settings& settings) {
    auto site = std::make_unique<RealSite>(settings);
    // The main thread only waits for the run's threads.
    site->enterThread();
    if (!site->startAll()) {
        std::fprintf(stderr, "vok-stress: the service processes did not start\n");
        return nullptr;
    }
    return site;
}
