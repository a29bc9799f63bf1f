/*
 * Puts fake binder services into simulated processes, kills, restarts or replaces them on request,
 * and gathers what happens into one capture. Device forwards to Impl, which keeps a slot per
 * service and a Hub that the log, pause and trace hooks and the fakes write to. A call arriving at
 * a fake passes through its DeviceSite to the hub and comes out again through getters such as
 * serviceCalls() and timeline(). Code that launches takes launchMutex first and mutex inside it,
 * never the other way round.
 */
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/log_capture.h>
#include <host/pause.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "fakes.h"
#include "hub.h"

namespace host::device {

using internal::FakeService;
using internal::Hub;
namespace binder = host::binder;

// The mutex guards the slots. running() and launch() lock it themselves and it is not recursive,
// so neither may be called with it held.
class Device::Impl {
  public:
    // A kill does not clear the slot: process and fake stay until the next launch overwrites them,
    // and running() tells a dead instance by asking binder whether the process is alive. An
    // impostor is tracked apart, so it never counts as the running service.
    struct Slot {
        binder::ProcessHandle process;  // of the current instance, dead or alive
        std::shared_ptr<FakeService> fake;
        binder::ProcessHandle impostor;
        bool declared = false;
        // Counts launches over the device's whole life, through restarts and resetServices(), so
        // that each instance's process gets a name of its own.
        int instances = 0;
    };

    explicit Impl(const Options& options);
    ~Impl();

    // The enum value is the index, so the values of Service must stay within the array's four
    // entries. The reference points into the shared array: use it only with mutex held.
    Slot& slot(Service service) { return slots[static_cast<size_t>(service)]; }
    // The running instance's process and fake, or nulls.
    std::pair<binder::ProcessHandle, std::shared_ptr<FakeService>> running(Service service);
    template <typename Fake>
    std::shared_ptr<Fake> runningFake(Service service) {
        // The cast is unchecked: Fake has to be the class that makeFake() builds for this service.
        // With nothing running the null pointer passes through the cast and the caller gets null.
        return std::static_pointer_cast<Fake>(running(service).second);
    }
    // Starts and registers a new instance; the caller made sure none is running.
    void launch(Service service, int hiddenLookups);
    // The captured events of kind (of every kind without one), in order, each as project
    // makes it: a member of the event or a function of it.
    template <typename Project>
    auto captured(std::optional<Hub::Event::Kind> kind, Project project) const {
        // The decay turns the const reference that invoking a member pointer gives into a plain
        // value type, so the result holds copies. Projecting &Hub::Event::micros, for example,
        // yields a vector of useconds_t.
        std::vector<std::decay_t<std::invoke_result_t<Project, const Hub::Event&>>> out;
        for (const Hub::Event& event : hub->events()) {
            if (!kind || event.kind == *kind) out.push_back(std::invoke(project, event));
        }
        return out;
    }
    // The events of kind (of every kind without one) as the timeline shows them.
    std::vector<std::string> lines(std::optional<Hub::Event::Kind> kind) const {
        return captured(kind, &Hub::Event::line);
    }

    // Kept after construction because resetServices() goes back to these settings.
    const Options options;
    // Shared, since the hooks and every DeviceSite hold the hub too: a fake or a hook still at
    // work when the Impl goes away has a hub to write to.
    const std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    std::mutex mutex;
    // Held from the check that a service is down to the end of its launch, so that two starts
    // at once (a pause action's and a caller's) launch one instance, not two under one name.
    std::mutex launchMutex;
    int logSink = 0;
    bool tracing = false;

  private:
    std::array<Slot, 4> slots;
};

namespace {

// A fake's site in a simulated process: the device's capture and settings, the process's threads.
class DeviceSite : public internal::FakeSite {
  public:
    DeviceSite(std::shared_ptr<Hub> hub, binder::ProcessHandle process)
        : hub(std::move(hub)), process(std::move(process)) {}

    void recordCall(ServiceCall call) override { hub->recordCall(std::move(call)); }
    std::string callbackName(const AIBinder* callback) override {
        return hub->callbackName(callback);
    }
    std::optional<std::vector<int32_t>> druvoCapabilities() const override {
        return hub->druvoCapabilities();
    }
    int64_t druvoHandleStart() const override { return hub->druvoHandleStart(); }
    std::optional<bool> takeKillTrap(Service service, const std::string& operation) override {
        return hub->takeKillTrap(service, operation);
    }
    // The hold has to be in place before the process dies, or the death notification could already
    // be on its way.
    void die(bool hold) override {
        if (hold) binder::setDeathNotificationsHeld(true);
        binder::killProcess(process);
    }
    // The result matters to FakeService::post(), which empties its queue when the process does not
    // take the work.
    bool runInProcess(std::function<void()> fn) override {
        return binder::postToProcess(process, std::move(fn));
    }

  private:
    const std::shared_ptr<Hub> hub;
    const binder::ProcessHandle process;
};

// Only one device owns the global hooks at a time.
std::mutex gLiveMutex;
bool gLive = false;

// Without the host's pool nothing the services send the library is ever handled, and the first
// wait for idle would never return: the program ends at once instead, saying why.
void requireThreadPool(const char* where) {
    if (ABinderProcess_isThreadPoolStarted()) return;
    std::fprintf(stderr,
                 "%s: the host process's binder thread pool is not started: call "
                 "ABinderProcess_startThreadPool() once, before the first Device (in main() or a "
                 "test environment's SetUp()); without it no callback, death notification or "
                 "recovery reaches the library and waiting for idle never ends\n",
                 where);
    // abort() need not flush stdio, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// The thread pool is checked before anything global is touched. The hooks are installed in the
// body, when the hub, a member with an initializer, already exists.
Device::Impl::Impl(const Options& options) : options(options) {
    requireThreadPool("host::device::Device");
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        assert(!gLive && "one Device at a time");
        gLive = true;
    }
    // The hooks capture this copy and not the Impl, so a log line or pause being recorded during
    // destruction does not reach into a dead object.
    std::shared_ptr<Hub> shared = hub;
    logSink = host::log::addSink(
            [shared](const host::log::Entry& entry) { shared->recordLog(entry); });
    host::pause::setTimeScale(options.timeScale);
    host::pause::setObserver([shared](useconds_t micros) { shared->recordPause(micros); });
}

// Takes the global hooks down before giving up gLive. In the other order a new Device could
// install its own hooks and have them removed by the rest of this destructor.
Device::Impl::~Impl() {
    if (tracing) {
        binder::setTraceSink(nullptr);
        host::pause::setTracer(nullptr);
    }
    host::pause::clearAction();
    host::pause::setObserver(nullptr);
    host::log::removeSink(logSink);
    hub->disconnect();
    std::lock_guard<std::mutex> lock(gLiveMutex);
    gLive = false;
}

// Reads process and fake under one lock, so both belong to the same instance. The answer is a
// snapshot: the process may die right after, and callers have to cope with a fake whose process is
// gone.
std::pair<binder::ProcessHandle, std::shared_ptr<FakeService>> Device::Impl::running(
        Service service) {
    std::lock_guard<std::mutex> lock(mutex);
    Slot& s = slot(service);
    if (s.process == nullptr || !binder::isAlive(s.process)) return {nullptr, nullptr};
    return {s.process, s.fake};
}

// Call with launchMutex held and mutex free. The old impostor goes first, then the lookup setting,
// the process, the registration and at last the slot.
void Device::Impl::launch(Service service, int hiddenLookups) {
    binder::ProcessHandle impostor;
    int number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taking the handle out under the lock leaves it to one caller to kill, and the kill
        // itself runs without the lock.
        impostor = std::exchange(slot(service).impostor, nullptr);
        number = ++slot(service).instances;
    }
    if (impostor != nullptr) binder::killProcess(impostor);
    std::string instance = instanceName(service);
    // Set before the registration, so that no lookup can find the new instance ahead of the hidden
    // ones.
    binder::hideFromLookups(instance, hiddenLookups);
    // The number comes from the slot's counter: the first launch makes a name ending in
    // "-service-1", a restart after it one ending in "-service-2".
    auto process = binder::createProcess(std::string(serviceName(service)) + "-service-" +
                                         std::to_string(number));
    std::shared_ptr<FakeService> fake;
    auto site = std::make_shared<DeviceSite>(hub, process);
    // The lambda fills the local fake by reference and the lines below use it, so this relies on
    // the call returning only after the lambda has run.
    binder::runInProcess(process, [&] {
        fake = internal::makeFake(service, site);
        // Valid names only: the registration cannot be refused.
        [[maybe_unused]] binder_exception_t added =
                AServiceManager_addService(fake->binder().get(), instance.c_str());
    });
    // The slot changes only now, after the registration, so running() does not report the instance
    // before its name can be looked up.
    std::lock_guard<std::mutex> lock(mutex);
    slot(service).process = process;
    slot(service).fake = fake;
}

// ---- Device ----

Device::Device(Options options) : impl(std::make_unique<Impl>(options)) {
    for (Service service : kServices) {
        // Declared ahead of the start, so a service is already known as declared when its instance
        // registers.
        if (options.declareServices) declare(service);
        if (options.startServices) start(service);
    }
}

Device::~Device() = default;

bool Device::start(Service service, int hiddenLookups) {
    // Covers both the check and the launch. Of two simultaneous calls, the second waits, then
    // finds the first one's instance and returns false.
    std::lock_guard<std::mutex> launching(impl->launchMutex);
    if (impl->running(service).first != nullptr) return false;
    impl->launch(service, hiddenLookups);
    return true;
}

// Returns false when nothing runs; an impostor does not count. Hold keeps the death notifications
// back until release(), NoWait returns without waiting, and each mode other than NoWait waits for
// idle.
bool Device::kill(Service service, Kill mode) {
    binder::ProcessHandle process = impl->running(service).first;
    if (process == nullptr) return false;
    if (mode == Kill::Hold) binder::setDeathNotificationsHeld(true);
    binder::killProcess(process);
    if (mode != Kill::NoWait) waitIdle();
    return true;
}

void Device::release() {
    binder::releaseDeathNotifications();
    waitIdle();
}

// Swaps the instance while death notifications are held, so whoever hears of the death already
// finds the successor registered. Returns false, changing nothing, when no instance runs.
bool Device::restart(Service service) {
    {
        std::lock_guard<std::mutex> launching(impl->launchMutex);
        binder::ProcessHandle process = impl->running(service).first;
        if (process == nullptr) return false;
        binder::setDeathNotificationsHeld(true);
        binder::killProcess(process);
        impl->launch(service, 0);
    }
    // launchMutex is released by now. Were it still held, anything that calls start() while
    // release() waits for idle would block on it, and the wait would not end.
    release();
    return true;
}

bool Device::killAtLink(Service service, bool hold) {
    // The target is fixed here. If the service is restarted before the hook fires, the hook kills
    // this old process and not the new instance.
    binder::ProcessHandle process = impl->running(service).first;
    if (process == nullptr) return false;
    // Holds only the process: the hook may run after the device is gone.
    binder::afterNextInterfaceCheck(instanceName(service), [process, hold] {
        if (hold) binder::setDeathNotificationsHeld(true);
        binder::killProcess(process);
    });
    return true;
}

bool Device::killStale(Service service, int lookups) {
    if (impl->running(service).first == nullptr) return false;
    // Taken while the instance is still registered: the manager keeps its binder.
    binder::serveStaleLookups(instanceName(service), lookups);
    return kill(service);
}

bool Device::restartStale(Service service, int lookups) {
    // Checked before the stale lookups are set up, so that a refused call leaves no setting
    // behind. The order after that is the one killStale() needs.
    if (impl->running(service).first == nullptr) return false;
    binder::serveStaleLookups(instanceName(service), lookups);
    return restart(service);
}

// Arms the trap in the hub and not in a fake, so no instance has to be running: the fake that next
// receives the operation springs it in FakeService::receive(). A name missing from
// operations(service) is refused, as its trap could never fire.
bool Device::killOn(Service service, const std::string& operation, bool hold) {
    const auto& known = operations(service);
    if (std::find(known.begin(), known.end(), operation) == known.end()) return false;
    impl->hub->armKillTrap(service, operation, hold);
    return true;
}

// Declaring neither starts nor needs an instance. The slot keeps its own flag for isDeclared() to
// read.
void Device::declare(Service service) {
    binder::declareInstance(instanceName(service));
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->slot(service).declared = true;
}

void Device::undeclare(Service service) {
    binder::undeclareInstance(instanceName(service));
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->slot(service).declared = false;
}

bool Device::isDeclared(Service service) const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->slot(service).declared;
}

// Brings services, settings and capture back to what the options asked for. First everything under
// way is let finish, then settings and declarations are restored, then the instances are replaced,
// and the capture is emptied last.
void Device::resetServices() {
    host::pause::clearAction();
    host::pause::setTimeScale(impl->options.timeScale);
    host::log::clearPrioritySettings();
    // A delivery held in its window goes on; deaths held back stay so until the new instances
    // are there, so that the library recovers to those as after restart().
    binder::holdStartedDeathDeliveries(false);
    // Work already started ends here under the old settings, before the fakes and their answers
    // are replaced.
    waitIdle();
    impl->hub->resetSettings();
    for (Service service : kServices) {
        binder::clearLookupSettings(instanceName(service));
        if (impl->options.declareServices) {
            declare(service);
        } else {
            undeclare(service);
        }
    }
    {
        std::lock_guard<std::mutex> launching(impl->launchMutex);
        // One hold spans the whole loop: no death is reported until every service has been
        // replaced, so recovery from one does not run into another that is still missing.
        binder::setDeathNotificationsHeld(true);
        for (Service service : kServices) {
            binder::ProcessHandle process = impl->running(service).first;
            if (process != nullptr) binder::killProcess(process);
            binder::ProcessHandle impostor;
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                // launch() would kill the impostor as well, but it is not called when
                // startServices is off, so the impostor is removed here in either case.
                impostor = std::exchange(impl->slot(service).impostor, nullptr);
            }
            if (impostor != nullptr) binder::killProcess(impostor);
            // As restart(): the new instance is there when the library learns of the death.
            if (impl->options.startServices) impl->launch(service, 0);
        }
    }
    release();
    // Last, so that what the kills, launches and recovery above recorded does not show up in the
    // next capture.
    impl->hub->clear();
}

// Registers, under the service's own name, a binder that answers no transaction. The slot's
// process stays the dead one, so isRunning() says false and start() still works, removing the
// impostor on its way.
void Device::impostor(Service service) {
    // The result does not matter: with no instance running there is simply nothing to kill.
    kill(service);
    binder::ProcessHandle old;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        old = std::exchange(impl->slot(service).impostor, nullptr);
    }
    if (old != nullptr) binder::killProcess(old);
    auto process = binder::createProcess(std::string(serviceName(service)) + "-impostor");
    std::string instance = instanceName(service);
    // Zero clears what an earlier start may have left hidden, so lookups find the impostor at
    // once.
    binder::hideFromLookups(instance, 0);
    binder::runInProcess(process, [&] {
        // This reference ends with the lambda; from then on the registration keeps the binder
        // alive.
        ndk::SpAIBinder binder = internal::makeImpostorBinder();
        [[maybe_unused]] binder_exception_t added =
                AServiceManager_addService(binder.get(), instance.c_str());
    });
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->slot(service).impostor = process;
}

bool Device::isRunning(Service service) const {
    return impl->running(service).first != nullptr;
}

binder::ProcessHandle Device::process(Service service) const {
    return impl->running(service).first;
}

// Answers live in the fake, so they are lost with the instance: after a restart they must be set
// again. False means that nothing runs or that the operation is not one of the service's.
bool Device::setAnswer(Service service, const std::string& operation, Answer answer) {
    auto fake = impl->running(service).second;
    return fake != nullptr && fake->setAnswer(operation, answer);
}

bool Device::resetAnswer(Service service, const std::string& operation) {
    auto fake = impl->running(service).second;
    return fake != nullptr && fake->resetAnswer(operation);
}

bool Device::setNested(Service service, bool on) {
    // The face fake registers no callbacks, so it has nothing to call back from within a
    // registration.
    if (service == Service::Face) return false;
    auto fake = impl->running(service).second;
    if (fake == nullptr) return false;
    fake->setNested(on);
    return true;
}

// Returns how many listeners of the pipeline the event was addressed to, and 0 also when the
// service is not running.
int Device::aoDone(int32_t pipelineId, int32_t resultValue, const std::string& resultData) {
    auto fake = impl->runningFake<internal::FakeAo>(Service::Ao);
    return fake == nullptr ? 0 : fake->done(pipelineId, resultValue, resultData);
}

int Device::aoError(int32_t pipelineId, int32_t errcode) {
    auto fake = impl->runningFake<internal::FakeAo>(Service::Ao);
    return fake == nullptr ? 0 : fake->error(pipelineId, errcode);
}

std::vector<std::string> Device::aoListeners(int32_t pipelineId) const {
    auto fake = impl->runningFake<internal::FakeAo>(Service::Ao);
    return fake == nullptr ? std::vector<std::string>{} : fake->listeners(pipelineId);
}

void Device::setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) {
    // Kept in the hub and asked for at each getCapabilities call, so a change applies to the
    // running instance as well as to later ones.
    impl->hub->setDruvoCapabilities(std::move(clientTypes));
}

void Device::setDruvoHandleStart(int64_t start) {
    impl->hub->setDruvoHandleStart(start);
    // The hub's value is what a fake can ask its site for; a fake that is already running keeps
    // its own counter and is told directly.
    auto fake = impl->runningFake<internal::FakeDruvo>(Service::Druvo);
    if (fake != nullptr) fake->setNextHandle(start);
}

int Device::druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                       const std::vector<int64_t>& longValues) {
    auto fake = impl->runningFake<internal::FakeDruvo>(Service::Druvo);
    return fake == nullptr ? 0 : fake->event(clientType, eventCode, intValues, longValues);
}

std::vector<DruvoClient> Device::druvoClients() const {
    auto fake = impl->runningFake<internal::FakeDruvo>(Service::Druvo);
    return fake == nullptr ? std::vector<DruvoClient>{} : fake->clients();
}

// Returns 0 or 1, as the motion fake sends an event to its newest callback alone.
int Device::motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) {
    auto fake = impl->runningFake<internal::FakeMotion>(Service::Motion);
    return fake == nullptr ? 0 : fake->event(motionType, motionData);
}

std::vector<std::string> Device::motionCallbacks() const {
    auto fake = impl->runningFake<internal::FakeMotion>(Service::Motion);
    return fake == nullptr ? std::vector<std::string>{} : fake->callbacks();
}

// The commands belong to the running instance: after a kill the list is empty, and a restart
// begins a new one.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> Device::faceCommands() const {
    auto fake = impl->runningFake<internal::FakeFace>(Service::Face);
    return fake == nullptr ? std::vector<std::pair<int32_t, std::vector<uint8_t>>>{}
                           : fake->commands();
}

void Device::recordCallable(const std::string& name, const std::string& args) {
    impl->hub->recordCallable(name, args);
}

void Device::setObserver(Observer* observer) {
    impl->hub->setObserver(observer);
}

void Device::setTracing(bool on) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->tracing = on;
    if (!on) {
        binder::setTraceSink(nullptr);
        host::pause::setTracer(nullptr);
        return;
    }
    std::shared_ptr<Hub> shared = impl->hub;
    binder::setTraceSink([shared](const binder::TraceCall& call) { shared->recordTrace(call); });
    // Pauses enter the trace through the same sink as binder calls. A pause of 5000 microseconds
    // arrives as the call usleep with the argument 5000 and the result 0, the value usleep returns
    // on success.
    host::pause::setTracer(
            [](useconds_t micros) { binder::trace("usleep", std::to_string(micros), "0"); });
}

std::vector<LogLine> Device::logLines() const {
    return impl->captured(Hub::Event::Kind::Log, [](const Hub::Event& event) {
        return LogLine{event.log.priority, event.log.tag, event.log.text};
    });
}

std::vector<host::log::SavedEntry> Device::logEntries() const {
    return impl->captured(Hub::Event::Kind::Log, &Hub::Event::log);
}

std::vector<ServiceCall> Device::serviceCalls() const {
    return impl->captured(Hub::Event::Kind::Call, &Hub::Event::call);
}

std::vector<std::string> Device::serviceCallLines() const {
    return impl->lines(Hub::Event::Kind::Call);
}

std::vector<std::string> Device::callables() const {
    return impl->lines(Hub::Event::Kind::Callable);
}

std::vector<useconds_t> Device::pauses() const {
    return impl->captured(Hub::Event::Kind::Pause, &Hub::Event::micros);
}

std::vector<binder::TraceCall> Device::traces() const {
    return impl->captured(Hub::Event::Kind::Trace, &Hub::Event::trace);
}

std::vector<std::string> Device::timeline() const {
    // No kind means no filter, so events of all kinds come out in the one order in which they were
    // captured.
    return impl->lines(std::nullopt);
}

void Device::clearCapture() {
    impl->hub->clear();
}

// Do not call it with launchMutex or the impl's mutex held: work it waits for may need either one.
void Device::waitIdle() {
    requireThreadPool("host::device::Device::waitIdle");
    binder::waitUntilIdle();
}

// An empty result leaves out the equals sign too: usleep with argument 5000 and result 0 reads
// "sys usleep(5000) = 0", and without a result "sys usleep(5000)".
std::string formatTrace(const binder::TraceCall& call) {
    return "sys " + call.name + "(" + call.args + ")" +
           (call.result.empty() ? "" : " = " + call.result);
}

}  // namespace host::device
