// The simulated device: the manifest and four fake vendor services (ao, druvo, motion, face),
// each in its own simulated process, plus a capture of everything the host program does.
// Host-only, for tests and vok-sim; never linked into the library.
//
// Threading: call the device from the host program's own threads. Actions that wait until idle
// (kill, release, restart, impostor, waitIdle) return only once every process has handled the
// work they caused (transactions, death notifications and the recoveries they start, posted
// callbacks); they must not run on a binder thread nor inside a pause action, where the library
// may hold its lock. From there use start, kill(..., Kill::NoWait), killAtLink, killOn, declare
// and undeclare, which never wait. Service callbacks run on the service's binder threads.
//
// Callback numbering: every callback object a service receives is named L<n>, numbered in the
// order the device first receives distinct objects, from 1, across all services and instances,
// from the device's construction or its last resetServices(). A proxy exists per process, so
// identity is that of the binder object behind it (host::binder::objectId): the same listener
// registered with a restarted service keeps its number as long as its binder lives, while a binder
// created anew (a listener whose binder every holder had released, or a new listener at a freed
// one's address) gets a new number.
//
// State: a service keeps what it is given (listeners, registrations) only when it answers the
// operation OK with 0, and forgets it likewise; a new instance starts empty.
#pragma once

#include <host/binder_control.h>
#include <host/log_capture.h>
#include <host/services.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::device {

// "sys NAME(ARGS) = RESULT" ("sys NAME(ARGS)" for a call without result).
std::string formatTrace(const host::binder::TraceCall& call);

// Receives every captured event as it happens, on the thread that caused it. Calls are
// serialised and in capture order; an observer must not call back into the device.
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void onLog(const host::log::Entry& /*entry*/) {}
    virtual void onServiceCall(const ServiceCall& /*call*/) {}
    // A callable of the host program ran (recorded through Device::recordCallable).
    virtual void onCallable(const std::string& /*name*/, const std::string& /*args*/) {}
    virtual void onPause(useconds_t /*micros*/) {}
    // A platform call of the host process (only while tracing is on).
    virtual void onTrace(const host::binder::TraceCall& /*call*/) {}
};

struct Options {
    bool startServices = true;    // all four running at construction
    bool declareServices = true;  // all four in the manifest at construction
    double timeScale = 0;         // pause scale (host::pause::setTimeScale)
};

// Owns the simulation. At most one exists at a time; it installs the log sink and the pause
// observer for its lifetime.
//
// The program starts the host process's binder thread pool itself, once, before the first
// Device (ABinderProcess_startThreadPool() in main() or in a test environment's SetUp()): the
// library's callbacks, death notifications and recoveries run only on those threads. Without it
// the constructor and waitIdle() end the program at once, saying so, rather than wait for ever.
//
// A program that keeps the library loaded keeps one Device for all its tests and calls
// resetServices() between them; host::binder::reset() is for suites that load the library afresh
// for every test.
class Device {
  public:
    explicit Device(Options options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- Device actions. A bool result is false (nothing done) when the action does not apply.

    // Starts a new instance in a new process and registers it. With hiddenLookups > 0 the name
    // is found only after that many further look-ups have failed (a slow boot). False if an
    // instance is already running. An impostor under the name is killed first.
    bool start(Service service, int hiddenLookups = 0);
    // Kills the running instance's process. Kill::WaitIdle returns once idle, so the host has
    // handled the death notification, its recovery included; Kill::Hold keeps the death
    // notifications back until release() (and waits until idle otherwise); Kill::NoWait returns
    // at once, for use inside a pause action or another callback. False if none is running.
    enum class Kill { WaitIdle, Hold, NoWait };
    bool kill(Service service, Kill mode = Kill::WaitIdle);
    // Delivers the held death notifications and waits until idle.
    void release();
    // Kills the running instance with its notifications held, starts and registers the new
    // one, then releases (so the host learns of the death with the new one already there) and
    // waits until idle. Also releases notifications held earlier. False if none is running.
    bool restart(Service service);
    // The running instance dies right after the next interface check of it succeeds (the first
    // AIBinder_associateClass on a proxy from a later look-up), before the caller can link to its
    // death: the link succeeds and the death notification follows, racing the rest of the
    // caller's call, or, with hold, kept back until release(). Never waits. False if none is
    // running.
    bool killAtLink(Service service, bool hold = false);
    // As kill() and restart(), and the service manager answers that many further look-ups with
    // the dead instance's binder, whatever is registered meanwhile: the window before it learns
    // of the death itself. False if none is running.
    bool killStale(Service service, int lookups);
    bool restartStale(Service service, int lookups);
    // Arms a one-shot trap: the next instance of service to receive operation (the running one
    // or a later one) records the call and dies before answering, so the caller's transaction
    // fails as one to a dead process. With hold its death notifications are kept back until
    // release(). Never waits. False (nothing armed) for an operation not in operations(service).
    bool killOn(Service service, const std::string& operation, bool hold = false);
    // Manifest.
    void declare(Service service);
    void undeclare(Service service);
    bool isDeclared(Service service) const;
    // Back to the state the constructor made, for the next test: every held death notification
    // delivered, every trap, hook, hidden or stale look-up and refusal of notifications dropped,
    // the manifest and the running services as the options said, each running service a new
    // instance (first answers, nothing kept, nested off, nothing received), an impostor gone,
    // druvo's capabilities and first handle back to their defaults, the callback numbering from
    // L1 again, no pause action, the options' time scale, no log priority setting, and then an
    // empty capture. The library is not reset: it learns of each death as after restart() and
    // registers what it still records with the new instance, before the capture is emptied, so
    // the instances hold only that; its connections and the camera always-on capabilities it
    // has learned stay. Waits until idle.
    void resetServices();
    // Kills the running instance (as kill(), waiting until idle) and registers under the name
    // a binder of another interface, served by its own process. Replaces an earlier impostor.
    void impostor(Service service);
    bool isRunning(Service service) const;
    // The running instance's process, or null.
    host::binder::ProcessHandle process(Service service) const;

    // --- Service behaviour. False when no instance is running or the operation is unknown.

    // How the running instance answers operation (a name of operations(service)); a new
    // instance starts with Answer::ok(0) everywhere.
    bool setAnswer(Service service, const std::string& operation, Answer answer);
    bool resetAnswer(Service service, const std::string& operation);
    // While on, the running instance calls each callback it keeps back once, synchronously,
    // before it answers the registration that handed it over, with kNestedEvent: ao's
    // registerListener calls onError(kNestedEvent); druvo's registerClient calls
    // NotifyDRUVOEvent with the handle it hands out, eventCode kNestedEvent and empty lists;
    // motion's registerCallback calls onMotionupdated with motionType kNestedEvent and no
    // data. Binder runs such a call made from inside a call on the thread that waits for the
    // registration's answer, with whatever locks it holds. A new instance starts off. False when
    // none is running or the service takes no callbacks (face).
    bool setNested(Service service, bool on);

    // ao: onPipelineDone / onError to every listener of pipelineId, in registration order, on
    // the service's binder thread. Returns the number of listeners called back (queued); the
    // callbacks have run once waitIdle() returns.
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& resultData);
    int aoError(int32_t pipelineId, int32_t errcode);
    // Callback names of the listeners the running ao instance holds for pipelineId, in
    // registration order.
    std::vector<std::string> aoListeners(int32_t pipelineId) const;

    // druvo: what getCapabilities returns (client types, each with empty values), for the
    // running and every later instance; nullopt answers EX_ILLEGAL_STATE. Default {1, 2, 3}.
    void setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes);
    // The next handle of the running instance; every new instance counts from the last start
    // given (1 by default). Any OK answer to registerClient hands out a handle, also a non-zero
    // one; only OK 0 keeps the listener.
    void setDruvoHandleStart(int64_t start);
    // NotifyDRUVOEvent to each listener registered for clientType (in handle order), with its
    // handle. Returns the number of listeners called back.
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues);
    std::vector<DruvoClient> druvoClients() const;

    // motion: onMotionupdated to the most recently registered callback. Returns the number of
    // callbacks called back (0 or 1).
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData);
    std::vector<std::string> motionCallbacks() const;

    // face: every (command, bytes) the running instance received, in order.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> faceCommands() const;

    // --- Capture.

    // A callable of the host program ran: captured and shown as "cb NAME ARGS". Any thread.
    void recordCallable(const std::string& name, const std::string& args);
    void setObserver(Observer* observer);  // not owned; null to remove
    // Platform calls of the host process reach the observer as onTrace while on.
    void setTracing(bool on);

    std::vector<LogLine> logLines() const;
    std::vector<host::log::SavedEntry> logEntries() const;
    std::vector<ServiceCall> serviceCalls() const;
    std::vector<std::string> serviceCallLines() const;  // "svc ..." each
    std::vector<std::string> callables() const;         // "cb NAME ARGS" each
    std::vector<useconds_t> pauses() const;
    std::vector<host::binder::TraceCall> traces() const;  // while tracing
    // Every event in order, one line each: "P/TAG: TEXT", "svc ...", "cb ...", "pause MICROS",
    // and while tracing "sys NAME(ARGS) = RESULT".
    std::vector<std::string> timeline() const;
    void clearCapture();

    // Blocks until the whole simulation is idle (host::binder::waitUntilIdle()). Ends the program
    // when the host's thread pool is not started, as the constructor does.
    static void waitIdle();

  private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace host::device
