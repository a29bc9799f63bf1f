// The services of the real platform as processes (vok-service): a supervisor starts them, kills
// them with SIGKILL and waits until the library has handled each death, and drives each through
// its control channel as the simulated device drives its fakes. It lives in the process that
// loads the library; the library's log is read through LogWatch.
//
// Handled death: the process has exited and, if the library had linked to it (its link line
// since the instance registered), the library's recovery has ended (its CmdRecover exit line).
// Callback names (L1, L2, ...) are numbered by each service process, from 1.
#pragma once

#include <host/services.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vok::realbinder {

using host::device::Answer;
using host::device::DruvoClient;
using host::device::Service;
using host::device::ServiceCall;

class ServiceProcess;

class Supervisor {
  public:
    // How long any wait lasts before it fails.
    static constexpr std::chrono::seconds kWaitLimit{60};

    Supervisor();
    // SIGKILLs every process it started (without waiting for the library) and declares the four
    // instances again.
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // A new process, registered (or waiting for registerNow). False if one runs or it failed.
    bool start(Service service, bool registered = true);
    bool startAll();
    bool registerNow(Service service);
    // SIGKILL, then waits until the death is handled. False if none runs or a wait failed.
    bool kill(Service service);
    // A new process registered first, then the old one killed (its death handled).
    bool restart(Service service);
    // SIGKILL, and back once the process has exited, whatever the library has done about it.
    // False if none runs.
    bool killNoWait(Service service);
    // The next process of service to receive operation (the running one or a later one) records
    // the call and SIGKILLs itself before answering. waitForDeath() waits for its handling.
    bool killOn(Service service, const std::string& operation);
    // Waits until the running (or last) process of service has died and its death is handled.
    bool waitForDeath(Service service);
    // Waits until every thread of this process but the caller waits in the binder driver (or
    // reads a service's events): nothing of the library or the platform runs, a notification
    // under way included.
    static bool waitForIdleBinderThreads();
    // The same, leaving out the threads in ignored as well: the program's own, which may wait
    // for something else (one another, a timer).
    static bool waitForIdleBinderThreads(const std::set<pid_t>& ignored);
    // Waits until no binder work is under way between this process, the service processes and
    // servicemanager (no transaction, undelivered or unfinished death notification, or
    // unfreed buffer in the driver's state) and the binder threads are idle. Without the
    // driver's state (no debugfs) only the threads are waited for.
    bool waitForQuiet();
    bool isRunning(Service service) const;
    pid_t pid(Service service) const;

    // Kills the running process (as kill()) and registers under the name a binder of another
    // interface, served by a process of its own; replaces an earlier impostor. False if the
    // impostor did not register.
    bool impostor(Service service);
    // SIGKILLs the impostor of service, if there is one, and waits until it has exited.
    void endImpostor(Service service);

    // Every call a process receives, as it arrives, before the process answers it: on the
    // thread that reads that process's events, with the process's pid. Set before any process
    // starts; empty to remove.
    using CallObserver = std::function<void(const ServiceCall& call, pid_t process)>;
    void setCallObserver(CallObserver observer);
    // Waits until every callback that the running processes have sent has returned.
    bool waitForCallbacks();

    // The manifest servicemanager reads ($VOK_VINTF_MANIFEST).
    bool declare(Service service);
    bool undeclare(Service service);

    // Service behaviour, as host::device::Device offers it; false when none runs.
    bool setAnswer(Service service, const std::string& operation, Answer answer);
    bool resetAnswer(Service service, const std::string& operation);
    bool setNested(Service service, bool on);
    // Callbacks go out from the service process: each returns how many it sends.
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& resultData);
    int aoError(int32_t pipelineId, int32_t errcode);
    std::vector<std::string> aoListeners(int32_t pipelineId);
    // For the running process and every later one.
    bool setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes);
    bool setDruvoHandleStart(int64_t start);
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues);
    std::vector<DruvoClient> druvoClients();
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData);
    std::vector<std::string> motionCallbacks();
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> faceCommands();
    // Until every callback the running process of service was asked to send so far has been
    // sent and answered; false when none runs.
    bool drainCallbacks(Service service);

    // Every call the processes received, in the order each arrived.
    std::vector<ServiceCall> calls() const;
    std::vector<std::string> callLines() const;  // "svc ..." each
    // Waits until count calls of service have arrived since the supervisor started.
    bool waitForCalls(Service service, size_t count);
    // Forgets the calls so far.
    void clearCalls();

  private:
    friend class ServiceProcess;
    struct Slot {
        std::shared_ptr<ServiceProcess> running;
        std::vector<std::shared_ptr<ServiceProcess>> gone;
        std::set<std::string> traps;
        bool declared = true;
        std::shared_ptr<ServiceProcess> impostor;
    };
    // From a process's event reader.
    void received(Service service, ServiceCall call);
    void observed(const ServiceCall& call, pid_t process);
    std::shared_ptr<ServiceProcess> runningProcess(Service service) const;
    std::shared_ptr<ServiceProcess> launch(Service service, bool registered);
    bool handled(Service service, const std::shared_ptr<ServiceProcess>& process, size_t mark);
    bool writeManifest();
    std::optional<std::vector<std::string>> request(Service service,
                                                    const std::vector<std::string>& message);
    int count(Service service, const std::vector<std::string>& message);

    mutable std::mutex mutex;
    std::condition_variable callsChanged;
    std::array<Slot, 4> slots;
    std::vector<ServiceCall> arrived;
    std::optional<std::vector<int32_t>> druvoTypes = std::vector<int32_t>{1, 2, 3};
    int64_t druvoFirstHandle = 1;
    std::mutex observerMutex;
    CallObserver callObserver;
};

}  // namespace vok::realbinder
