/*
 * Starts service processes, talks to each over a request and an event channel, and tells from
 * exits and log lines when a death has been dealt with. A Supervisor keeps one slot per service;
 * each ServiceProcess has a reader thread that turns events into state and hands calls to
 * observed() and received(). Locks nest from the Supervisor's mutex to a process's mutex, so the
 * reader calls the Supervisor without holding its own. Waits for a process are made with the
 * Supervisor's mutex released, or the reader could not deliver the calls that come first.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <realbinder/log_watch.h>
#include <realbinder/supervisor.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "control.h"

extern char** environ;

namespace vok::realbinder {

namespace {

// Log lines by which handled() follows the library. They are compared for equality, so a change of
// tag or wording in the library must be made here too.
struct ClientLines {
    const char* tag;
    const char* link;     // the library linked to the instance
    const char* recover;  // the library's recovery ended
};

// Face is looked up per command and never linked: its deaths need no handling.
std::optional<ClientLines> clientLines(Service service) {
    switch (service) {
        case Service::Ao:
            return ClientLines{"vok_zantu-ao", "link to ao aidl service 0", "VokAoCmdRecover -"};
        case Service::Druvo:
            return ClientLines{"vok_zantu-druvo", "link to druvo aidl service 0",
                               "VokDruvoCmdRecover -"};
        case Service::Motion:
            return ClientLines{"vok_zantu-motion", "link to motion aidl service 0",
                               "VokMotionCmdRecover -"};
        case Service::Face:
            return std::nullopt;
    }
    return std::nullopt;
}

// The service program is expected beside this one: /data/x/runner gives /data/x/vok-service. If
// the link cannot be read, the bare name is taken relative to the working directory, as
// posix_spawn does not search PATH.
std::string serviceProgram() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return "vok-service";
    // readlink does not end the text with a null, so the length has to be passed.
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "vok-service";
}

std::string manifestEntry(Service service) {
    std::string instance = host::device::instanceName(service);
    size_t slash = instance.find('/');
    // The last dot before the slash, so a dot in the instance part does not count:
    // a.b.IFoo/default splits into the name a.b and the fqname IFoo/default.
    size_t dot = instance.rfind('.', slash);
    return "    <hal format=\"aidl\">\n        <name>" + instance.substr(0, dot) +
           "</name>\n        <version>1</version>\n        <fqname>" + instance.substr(dot + 1) +
           "</fqname>\n    </hal>\n";
}

// Every thread of this process with what it waits in, for a wait that failed.
void describeThreads(const char* why) {
    fprintf(stderr, "supervisor: %s; the threads of this process:\n", why);
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string name, wchan;
        std::getline(comm, name);
        std::ifstream(base + "/wchan") >> wchan;
        fprintf(stderr, "  %s %s: %s\n", entry->d_name, name.c_str(), wchan.c_str());
    }
    closedir(tasks);
}

}  // namespace

// One service process: its pid, its two channels and the thread that reads its events.
class ServiceProcess : public std::enable_shared_from_this<ServiceProcess> {
  public:
    ServiceProcess(Supervisor& supervisor, Service service) : owner(supervisor), kind(service) {}
    // The reader uses this object's members, so it has to end before they go. The join returns
    // only after the reader has left its event loop and waited for the child.
    ~ServiceProcess() {
        requests.close();
        if (reader.joinable()) reader.join();
    }

    // Returns false if a channel, a descriptor or the process could not be made; no reader runs
    // then. True means only that the process was started, and waitRegistered() tells whether it
    // came up.
    bool spawn(const std::vector<std::string>& options) {
        Channel requestsChild, eventsChild;
        if (!Channel::pair(&requests, &requestsChild) || !Channel::pair(&events, &eventsChild)) {
            return false;
        }
        // The child's ends at 3 and 4, which dup2 leaves open across exec. Their sources are
        // moved above those first: a source at a target's number would be overwritten.
        constexpr int kRequestFd = 3, kEventFd = 4;
        // Takes the lowest free number from 10 up. Close-on-exec keeps this copy out of the new
        // program, which gets just the one dup2 makes.
        int requestSource = fcntl(requestsChild.descriptor(), F_DUPFD_CLOEXEC, 10);
        int eventSource = fcntl(eventsChild.descriptor(), F_DUPFD_CLOEXEC, 10);
        Channel requestKeep(requestSource), eventKeep(eventSource);
        if (requestSource < 0 || eventSource < 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requestSource, kRequestFd);
        posix_spawn_file_actions_adddup2(&actions, eventSource, kEventFd);
        std::vector<std::string> words = {serviceProgram(), host::device::serviceName(kind),
                                          "--requests",     std::to_string(kRequestFd),
                                          "--events",       std::to_string(kEventFd)};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not change from here until
        // posix_spawn has returned.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself, so any value but 0 is a failure.
        int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            fprintf(stderr, "supervisor: cannot start %s\n", argv[0]);
            return false;
        }
        // Started last: read() uses child without a lock, so the pid has to be in place before the
        // thread exists.
        reader = std::thread([this] { read(); });
        return true;
    }

    // An exit ends the wait too, so a process that crashes at startup fails at once and not after
    // 60 seconds. A process that registered and has died since still gives true.
    bool waitRegistered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, Supervisor::kWaitLimit, [&] {
            return registeredOnce || exited;
        }) && registeredOnce;
    }
    // exited is set after waitpid has returned, so true means the reader is done with the child.
    // False means the limit passed first.
    bool waitExited() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, Supervisor::kWaitLimit, [&] { return exited; });
    }
    bool hasExited() const {
        std::lock_guard<std::mutex> lock(mutex);
        return exited;
    }
    bool hasRegistered() const {
        std::lock_guard<std::mutex> lock(mutex);
        return registeredOnce;
    }
    // Only for a process that spawn() has started: with child still -1, kill would signal every
    // process it may. Once exited is set nothing is sent, because the system may have given the
    // pid to another process.
    void killNow() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!exited) ::kill(child, SIGKILL);
    }
    // Sends one request and strips the leading "ok" from its answer: "ok", "2" comes back as "2".
    // A bare "ok" gives an empty message, which still counts as success; a broken channel or any
    // other first word gives nullopt.
    std::optional<Message> call(const Message& message) {
        // A lock of its own, so that the reader can record events under mutex while a request
        // waits for its answer.
        std::lock_guard<std::mutex> lock(requestMutex);
        std::optional<Message> answer = requests.call(message);
        if (!answer || answer->empty() || (*answer)[0] != "ok") return std::nullopt;
        answer->erase(answer->begin());
        return answer;
    }

    pid_t pid() const { return child; }
    // Where the log stood when it registered, and when it was told to die or chose to.
    std::atomic<size_t> registeredMark{0};
    // Atomic because received() sets it on the reader's thread while other threads may read it,
    // with no lock of this class held. It stays 0 until a kill or a taken trap sets it.
    std::atomic<size_t> deathMark{0};

  private:
    // Runs on the reader thread for the life of the process: handles events until the channel
    // ends, then collects the exit status and reports the exit. Events of an unknown kind or a
    // wrong field count are passed over without an acknowledgement.
    void read() {
        while (std::optional<Message> event = events.receive()) {
            if (event->empty()) continue;
            if ((*event)[0] == "registered") {
                std::lock_guard<std::mutex> lock(mutex);
                // Set before registeredOnce, so whoever sees the process registered also finds the
                // mark that handled() searches from.
                registeredMark = LogWatch::instance().size();
                registeredOnce = true;
                changed.notify_all();
            } else if ((*event)[0] == "call" && event->size() == 3) {
                ServiceCall call{kind, (*event)[1], (*event)[2]};
                // Both run before the acknowledgement, for which recordCall() in the process is
                // waiting. By the time the client has its answer, the call is therefore in calls()
                // and the observer has seen it.
                owner.observed(call, child);
                owner.received(kind, std::move(call));
                if (!events.send({"ack"})) break;
            }
        }
        // The events channel ends only with the process.
        int status = 0;
        // Waits again if a signal interrupts it. This also reaps the child, which would otherwise
        // stay as a zombie.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        exited = true;
        changed.notify_all();
    }

    // Called from the reader thread, so the Supervisor must outlive every reader.
    Supervisor& owner;
    const Service kind;
    Channel requests;
    Channel events;
    std::mutex requestMutex;
    pid_t child = -1;
    std::thread reader;
    // Guards registeredOnce and exited; changed is notified whenever one of them is set.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool registeredOnce = false;
    bool exited = false;
};

Supervisor::Supervisor() {
    // Installs the log hook before any process starts, so that the marks and the lines searched
    // from them cover every process.
    LogWatch::instance();
}

// Empties the slots under the lock, then kills and waits without it. The local list holds the last
// references, so the processes are destroyed, and their readers joined, while the Supervisor's
// members still exist.
Supervisor::~Supervisor() {
    std::vector<std::shared_ptr<ServiceProcess>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Slot& slot : slots) {
            if (slot.running) all.push_back(slot.running);
            all.insert(all.end(), slot.gone.begin(), slot.gone.end());
            if (slot.impostor) all.push_back(slot.impostor);
            slot.running.reset();
            slot.gone.clear();
            slot.impostor.reset();
            slot.declared = true;
        }
    }
    // All are killed before the first wait, so the processes die side by side and not one after
    // another.
    for (const auto& process : all) process->killNow();
    for (const auto& process : all) process->waitExited();
    writeManifest();
}

// A process that has exited stays in its slot until the next start, but counts here as none.
// Callers get a shared reference, which keeps the object alive if the slot changes meanwhile.
std::shared_ptr<ServiceProcess> Supervisor::runningProcess(Service service) const {
    std::lock_guard<std::mutex> lock(mutex);
    const auto& running = slots[static_cast<size_t>(service)].running;
    return running != nullptr && !running->hasExited() ? running : nullptr;
}

// Starts a process with the settings remembered for its service, and leaves it to the caller to
// put it in the slot. Returns null if it cannot be started or does not register; a process that
// failed to register is killed and reaped first.
std::shared_ptr<ServiceProcess> Supervisor::launch(Service service, bool registered) {
    std::vector<std::string> options;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Traps not yet taken go to the new process as well: traps A and B become --kill-on A
        // --kill-on B.
        for (const std::string& operation : slots[static_cast<size_t>(service)].traps) {
            options.push_back("--kill-on");
            options.push_back(operation);
        }
        if (service == Service::Druvo) {
            options.push_back("--druvo-capabilities");
            options.push_back(druvoTypes ? joinList(*druvoTypes) : "fail");
            options.push_back("--druvo-handles");
            options.push_back(std::to_string(druvoFirstHandle));
        }
    }
    if (!registered) options.push_back("--unregistered");
    auto process = std::make_shared<ServiceProcess>(*this, service);
    if (!process->spawn(options)) return nullptr;
    if (registered && !process->waitRegistered()) {
        std::string wchan;
        // Read before the kill, while the process still has a place it waits in to report.
        std::ifstream("/proc/" + std::to_string(process->pid()) + "/wchan") >> wchan;
        fprintf(stderr, "supervisor: %s (pid %d, in %s) did not register\n",
                host::device::serviceName(service), process->pid(), wchan.c_str());
        process->killNow();
        process->waitExited();
        return nullptr;
    }
    return process;
}

bool Supervisor::start(Service service, bool registered) {
    if (runningProcess(service) != nullptr) return false;
    std::shared_ptr<ServiceProcess> process = launch(service, registered);
    if (process == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex);
    Slot& slot = slots[static_cast<size_t>(service)];
    // The dead predecessor is kept in gone until the Supervisor is destroyed, so its reader is
    // joined there and not here under the lock.
    if (slot.running != nullptr) slot.gone.push_back(slot.running);
    slot.running = process;
    return true;
}

bool Supervisor::startAll() {
    for (Service service : host::device::kServices) {
        if (!start(service)) return false;
    }
    return true;
}

// The answer to the request and the "registered" event come over different channels, so both are
// waited for.
bool Supervisor::registerNow(Service service) {
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    return process != nullptr && process->call({"register"}) && process->waitRegistered();
}

// Waits for the exit, then decides from the log whether a recovery is due. With registration at
// 100 and mark 300, a link line at 120 means waiting for a recovery line from 300 on. No link
// line, or one first seen at 310, means this instance was not linked when it died, and the result
// is true at once.
bool Supervisor::handled(Service service, const std::shared_ptr<ServiceProcess>& process,
                         size_t mark) {
    if (!process->waitExited()) return false;
    std::optional<ClientLines> lines = clientLines(service);
    // Nobody can have linked to a process that never registered (one still hidden).
    if (!lines || !process->hasRegistered()) return true;
    LogWatch& log = LogWatch::instance();
    auto is = [&](const char* text) {
        // text is copied because it is a parameter of the outer call, which is over by the time
        // the match runs.
        return [&, text](const LogLine& line) {
            return line.tag == lines->tag && line.text == text;
        };
    };
    // Never linked to this instance before its death: no notification comes.
    long linked = log.find(process->registeredMark, is(lines->link));
    if (linked < 0 || static_cast<size_t>(linked) >= mark) return true;
    if (log.waitFor(mark, is(lines->recover), kWaitLimit) >= 0) return true;
    describeThreads("the library did not handle the death in time");
    return false;
}

bool Supervisor::kill(Service service) {
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    if (process == nullptr) return false;
    // Marked before the signal: the library may log its recovery at once, and a mark taken after
    // the kill could lie past that line.
    process->deathMark = LogWatch::instance().size();
    process->killNow();
    return handled(service, process, process->deathMark);
}

bool Supervisor::restart(Service service) {
    std::shared_ptr<ServiceProcess> old = runningProcess(service);
    if (old == nullptr) return false;
    // The old process is still running here, so a failed launch leaves the service as it was.
    std::shared_ptr<ServiceProcess> fresh = launch(service, true);
    if (fresh == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& slot = slots[static_cast<size_t>(service)];
        slot.gone.push_back(old);
        // The slot changes before the old process is killed, so requests made during the death
        // already go to the new one.
        slot.running = fresh;
    }
    old->deathMark = LogWatch::instance().size();
    old->killNow();
    return handled(service, old, old->deathMark);
}

bool Supervisor::killNoWait(Service service) {
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    if (process == nullptr) return false;
    // Kept in the process although nothing waits for the recovery here, so that a later
    // waitForDeath() knows where to search from.
    process->deathMark = LogWatch::instance().size();
    process->killNow();
    return process->waitExited();
}

bool Supervisor::killOn(Service service, const std::string& operation) {
    const auto& known = host::device::operations(service);
    // An unknown operation would never arrive and the trap would stay armed for good, so it is
    // refused.
    if (std::find(known.begin(), known.end(), operation) == known.end()) return false;
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stored before the running process is told, because received() must find the trap when
        // the call comes. It also serves launch(), and it stays armed if the request below fails.
        slots[static_cast<size_t>(service)].traps.insert(operation);
    }
    // With no process running, the stored trap is enough: the next launch passes it on.
    return process == nullptr || process->call({"kill-on", operation}).has_value();
}

// Runs on the reader thread of the process, before the acknowledgement goes out.
void Supervisor::received(Service service, ServiceCall call) {
    std::lock_guard<std::mutex> lock(mutex);
    Slot& slot = slots[static_cast<size_t>(service)];
    // A trap taken: the process dies right after this call.
    if (slot.traps.erase(call.operation) > 0 && slot.running != nullptr) {
        // The process is still waiting for its acknowledgement, so this mark lies before its death
        // and before any log line the death causes.
        slot.running->deathMark = LogWatch::instance().size();
    }
    arrived.push_back(std::move(call));
    callsChanged.notify_all();
}

void Supervisor::observed(const ServiceCall& call, pid_t process) {
    // A separate lock: the observer may read calls() without a deadlock, and the readers of
    // several processes call it one at a time. It must not call setCallObserver(), which takes the
    // same lock.
    std::lock_guard<std::mutex> lock(observerMutex);
    if (callObserver) callObserver(call, process);
}

void Supervisor::setCallObserver(CallObserver observer) {
    // Waits for an observer call under way, so the old observer is not running once this returns.
    std::lock_guard<std::mutex> lock(observerMutex);
    callObserver = std::move(observer);
}

bool Supervisor::waitForCallbacks() {
    bool all = true;
    for (Service service : host::device::kServices) {
        std::shared_ptr<ServiceProcess> process = runningProcess(service);
        // A process that dies meanwhile sends no more.
        if (process != nullptr && !process->call({"idle"}) && !process->hasExited()) all = false;
    }
    return all;
}

// The real process is killed first and an earlier impostor ended, so the name is free. If the new
// impostor then fails, the service stays down.
bool Supervisor::impostor(Service service) {
    if (runningProcess(service) != nullptr && !kill(service)) return false;
    endImpostor(service);
    // Made without launch(), as traps and druvo settings do not apply to it. It is kept out of
    // running, so isRunning() and the requests do not see it.
    auto process = std::make_shared<ServiceProcess>(*this, service);
    if (!process->spawn({"--impostor"})) return false;
    if (!process->waitRegistered()) {
        process->killNow();
        process->waitExited();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    slots[static_cast<size_t>(service)].impostor = process;
    return true;
}

void Supervisor::endImpostor(Service service) {
    std::shared_ptr<ServiceProcess> process;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Moving it out empties the slot under the lock; the kill and the wait then run without
        // it.
        process = std::move(slots[static_cast<size_t>(service)].impostor);
    }
    if (process == nullptr) return;
    process->killNow();
    process->waitExited();
}

bool Supervisor::waitForDeath(Service service) {
    std::shared_ptr<ServiceProcess> process;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taken straight from the slot and not through runningProcess(), which would return null
        // for a process that is already dead.
        process = slots[static_cast<size_t>(service)].running;
    }
    if (process == nullptr) return false;
    return handled(service, process, process->deathMark);
}

namespace {

// Whether every thread of this process but self waits in the binder driver or for a service's
// events.
bool threadsIdle(const std::string& self, const std::set<pid_t>& ignored = {}) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool all = true;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) continue;
        if (ignored.count(static_cast<pid_t>(atoi(entry->d_name))) > 0) continue;
        std::string wchan;
        std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/wchan") >> wchan;
        // These are kernel function names: the first for a thread waiting in the binder driver,
        // the second for a reader blocked on its events socket. On a kernel with other names no
        // thread would count as idle.
        if (wchan != "binder_ioctl" && wchan != "__skb_wait_for_more_packets") all = false;
    }
    closedir(tasks);
    return all;
}

constexpr char kBinderState[] = "/sys/kernel/debug/binder/proc/";

// Whether the driver's state of process shows work under way: a transaction (outgoing,
// incoming or pending), a death notification not yet delivered or not yet done with, or a
// buffer not yet freed, which a received call holds until its handler has returned. An
// exited process has none.
bool binderBusy(pid_t process) {
    // A process without a state file gives no lines and so counts as not busy, which covers one
    // that has exited.
    std::ifstream state(kBinderState + std::to_string(process));
    std::string line;
    while (std::getline(state, line)) {
        for (const char* busy : {"transaction", "buffer", "dead binder", "death notification"}) {
            if (line.find(busy) != std::string::npos) return true;
        }
    }
    return false;
}

// The first process whose comm equals name, or -1. The kernel cuts comm to 15 characters, so a
// longer name never matches; servicemanager has 14.
pid_t findProcess(const char* name) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(processes)) {
        if (!isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/") + entry->d_name + "/comm"), comm);
        if (comm == name) {
            found = static_cast<pid_t>(atoi(entry->d_name));
            break;
        }
    }
    closedir(processes);
    return found;
}

}  // namespace

bool Supervisor::waitForIdleBinderThreads() {
    return waitForIdleBinderThreads({});
}

bool Supervisor::waitForIdleBinderThreads(const std::set<pid_t>& ignored) {
    // The caller is running this check, so its own thread could never count as idle.
    const std::string self = std::to_string(gettid());
    // The kernel tells no one when a thread goes back to wait: its state is looked at.
    for (auto end = std::chrono::steady_clock::now() + kWaitLimit;
         std::chrono::steady_clock::now() < end;) {
        // Looks about once a millisecond, for up to 60 seconds. A true result holds for that
        // moment; new work can start right after.
        if (threadsIdle(self, ignored)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    describeThreads("the binder threads did not go idle in time");
    return false;
}

bool Supervisor::waitForQuiet() {
    if (access(kBinderState, R_OK) != 0) return waitForIdleBinderThreads();
    // Looked up once, on the first call. A result of -1 is left out by the test for process > 0
    // below.
    static const pid_t manager = findProcess("servicemanager");
    std::vector<pid_t> processes = {getpid(), manager};
    {
        // Only the pids are copied under the lock. Holding it through the polling would block the
        // readers in received(), and the work waited for could not end.
        std::lock_guard<std::mutex> lock(mutex);
        for (const Slot& slot : slots) {
            if (slot.running != nullptr) processes.push_back(slot.running->pid());
            if (slot.impostor != nullptr) processes.push_back(slot.impostor->pid());
        }
    }
    const std::string self = std::to_string(gettid());
    auto quiet = [&] {
        for (pid_t process : processes) {
            // A busy process ends the round early; the threads are looked at only when no process
            // shows work under way.
            if (process > 0 && binderBusy(process)) return false;
        }
        return threadsIdle(self);
    };
    // Neither the driver nor the threads tell anyone when the work ends: their state is looked at.
    for (auto end = std::chrono::steady_clock::now() + kWaitLimit;
         std::chrono::steady_clock::now() < end;) {
        if (quiet()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    describeThreads("binder work did not end in time");
    return false;
}

bool Supervisor::isRunning(Service service) const {
    return runningProcess(service) != nullptr;
}

pid_t Supervisor::pid(Service service) const {
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    return process != nullptr ? process->pid() : -1;
}

// Writes an entry for each declared service. False if the variable is unset or the file cannot be
// written or renamed.
bool Supervisor::writeManifest() {
    const char* path = getenv("VOK_VINTF_MANIFEST");
    if (path == nullptr) return false;
    std::string text = "<manifest version=\"1.0\" type=\"device\">\n";
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Service service : host::device::kServices) {
            if (slots[static_cast<size_t>(service)].declared) text += manifestEntry(service);
        }
    }
    text += "</manifest>\n";
    // Whole or not at all: servicemanager may read it at any moment.
    std::string temporary = std::string(path) + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    return rename(temporary.c_str(), path) == 0;
}

bool Supervisor::declare(Service service) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag keeps its new value even if the manifest cannot be written, and the next write
        // includes it.
        slots[static_cast<size_t>(service)].declared = true;
    }
    return writeManifest();
}

bool Supervisor::undeclare(Service service) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        slots[static_cast<size_t>(service)].declared = false;
    }
    return writeManifest();
}

std::optional<std::vector<std::string>> Supervisor::request(
        Service service, const std::vector<std::string>& message) {
    std::shared_ptr<ServiceProcess> process = runningProcess(service);
    // The same nullopt as for a refused request, so callers cannot tell the two apart.
    if (process == nullptr) return std::nullopt;
    return process->call(message);
}

// Reads an answer of one number: "ok", "2" gives 2. No process, a refusal or an answer of another
// shape gives 0, the same as nothing sent.
int Supervisor::count(Service service, const std::vector<std::string>& message) {
    std::optional<std::vector<std::string>> answer = request(service, message);
    if (!answer || answer->size() != 1) return 0;
    return static_cast<int>(parseNumber((*answer)[0]).value_or(0));
}

// Turns the answer into words: Value with 7 sends "answer", the operation, "value", "7". Fail
// carries no number. It goes to the running process only and is not remembered for a later one.
bool Supervisor::setAnswer(Service service, const std::string& operation, Answer answer) {
    std::vector<std::string> message = {"answer", operation};
    switch (answer.kind) {
        case Answer::Kind::Value:
            message.insert(message.end(), {"value", std::to_string(answer.value)});
            break;
        case Answer::Kind::Fail:
            message.push_back("fail");
            break;
        case Answer::Kind::Specific:
            message.insert(message.end(), {"specific", std::to_string(answer.value)});
            break;
    }
    return request(service, message).has_value();
}

bool Supervisor::resetAnswer(Service service, const std::string& operation) {
    return request(service, {"answer", operation, "default"}).has_value();
}

bool Supervisor::setNested(Service service, bool on) {
    return request(service, {"nested", on ? "on" : "off"}).has_value();
}

int Supervisor::aoDone(int32_t pipelineId, int32_t resultValue, const std::string& resultData) {
    return count(Service::Ao,
                 {"ao-done", std::to_string(pipelineId), std::to_string(resultValue), resultData});
}

int Supervisor::aoError(int32_t pipelineId, int32_t errcode) {
    return count(Service::Ao, {"ao-error", std::to_string(pipelineId), std::to_string(errcode)});
}

std::vector<std::string> Supervisor::aoListeners(int32_t pipelineId) {
    return request(Service::Ao, {"ao-listeners", std::to_string(pipelineId)})
            .value_or(std::vector<std::string>{});
}

bool Supervisor::setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) {
    // Made before the list is moved away below. No list at all is sent as "fail", which is not the
    // same as an empty list.
    std::string text = clientTypes ? joinList(*clientTypes) : "fail";
    {
        std::lock_guard<std::mutex> lock(mutex);
        druvoTypes = std::move(clientTypes);
    }
    // Without a running process the stored setting is enough, since launch() passes it on. With
    // one, the request must succeed as well.
    return runningProcess(Service::Druvo) == nullptr ||
           request(Service::Druvo, {"druvo-capabilities", text}).has_value();
}

bool Supervisor::setDruvoHandleStart(int64_t start) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Remembered for launch(), which gives it to each later process as --druvo-handles.
        druvoFirstHandle = start;
    }
    return runningProcess(Service::Druvo) == nullptr ||
           request(Service::Druvo, {"druvo-next-handle", std::to_string(start)}).has_value();
}

int Supervisor::druvoEvent(int32_t clientType, int32_t eventCode,
                           const std::vector<int32_t>& intValues,
                           const std::vector<int64_t>& longValues) {
    return count(Service::Druvo,
                 {"druvo-event", std::to_string(clientType), std::to_string(eventCode),
                  joinList(intValues), joinList(longValues)});
}

std::vector<DruvoClient> Supervisor::druvoClients() {
    std::vector<DruvoClient> out;
    std::vector<std::string> fields =
            request(Service::Druvo, {"druvo-clients"}).value_or(std::vector<std::string>{});
    // Three fields make one client; an incomplete group at the end is dropped, so 7 fields give 2
    // clients. Adding to i, and not subtracting from the size, keeps an empty answer from wrapping
    // around.
    for (size_t i = 0; i + 2 < fields.size(); i += 3) {
        out.push_back(DruvoClient{parseNumber(fields[i]).value_or(0),
                                  static_cast<int32_t>(parseNumber(fields[i + 1]).value_or(0)),
                                  fields[i + 2]});
    }
    return out;
}

int Supervisor::motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) {
    return count(Service::Motion,
                 {"motion-event", std::to_string(motionType), joinList(motionData)});
}

std::vector<std::string> Supervisor::motionCallbacks() {
    return request(Service::Motion, {"motion-callbacks"}).value_or(std::vector<std::string>{});
}

std::vector<std::pair<int32_t, std::vector<uint8_t>>> Supervisor::faceCommands() {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
    std::vector<std::string> fields =
            request(Service::Face, {"face-commands"}).value_or(std::vector<std::string>{});
    // Fields come in pairs of a number and a list of bytes. A list that does not parse gives a
    // command without bytes, and each value is cut to 8 bits, so 256 would become 0.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::vector<int64_t> bytes = splitList(fields[i + 1]).value_or(std::vector<int64_t>{});
        out.emplace_back(static_cast<int32_t>(parseNumber(fields[i]).value_or(0)),
                         std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    return out;
}

bool Supervisor::drainCallbacks(Service service) {
    // A failed request gives false even if the process has exited, where waitForCallbacks() lets
    // that pass.
    return request(service, {"idle"}).has_value();
}

std::vector<ServiceCall> Supervisor::calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return arrived;
}

std::vector<std::string> Supervisor::callLines() const {
    std::vector<std::string> out;
    // calls() returns a copy, so the lines are formatted without holding up the readers.
    for (const ServiceCall& call : calls()) out.push_back(call.line());
    return out;
}

// Counts afresh at each wakeup, as clearCalls() may have emptied the list meanwhile. With Ao,
// Face, Ao arrived, waiting for 2 calls of Ao returns at once; a wanted of 0 always does.
bool Supervisor::waitForCalls(Service service, size_t wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    return callsChanged.wait_for(lock, kWaitLimit, [&] {
        size_t seen = 0;
        for (const ServiceCall& call : arrived) seen += call.service == service ? 1 : 0;
        return seen >= wanted;
    });
}

void Supervisor::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    // Nobody is notified, because fewer calls cannot fulfil a wait. Armed traps and log marks stay
    // as they are.
    arrived.clear();
}

}  // namespace vok::realbinder
