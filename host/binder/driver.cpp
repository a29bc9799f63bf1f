// The simulated binder driver: processes with their binder threads, local objects and proxies,
// reference counts, transactions and death notifications. One lock guards the whole world;
// user code (transactions, destructors, death callbacks) always runs without it.
#include "driver.h"

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "internal.h"

// The callbacks and descriptor shared by objects of one interface. Instances are not freed once
// defined, so an AIBinder can hold a plain pointer to one for its whole life.
struct AIBinder_Class {
    std::string descriptor;
    AIBinder_Class_onCreate onCreate;
    AIBinder_Class_onDestroy onDestroy;
    AIBinder_Class_onTransact onTransact;
};

// One handle as seen by one process: either a local object with its user data, or a proxy that
// points at such an object through node. The counts and flags change under the world lock, while
// local and node keep their value once the handle is handed out. The memory goes when both counts
// are zero and freeable is set.
struct AIBinder {
    host::binder::Process* owner = nullptr;  // the process this handle lives in
    const AIBinder_Class* clazz = nullptr;
    int strong = 0;
    int weak = 0;
    bool released = false;  // strong count reached zero; never revived
    bool freeable = false;  // nothing of it runs any more once the counts are zero
    // Local objects.
    bool local = true;
    uint64_t serial = 0;  // never reused
    void* userData = nullptr;
    // Proxies.
    AIBinder* node = nullptr;
    // True while this proxy accounts for one strong reference on node. The last release of the
    // proxy or the death of its process clears it, whichever comes first, so that reference is
    // given back just once.
    bool holdsNode = false;
    // Oneway transactions to a local object run one at a time, in order.
    bool asyncBusy = false;
};

// Counts in binder->weak, which keeps the AIBinder memory but not the object: onDestroy may have
// run long before this handle is deleted.
struct AIBinder_Weak {
    AIBinder* binder;
};

// Shared by its owner's handle and every notification on its way, so that it may be deleted from
// inside its own notification.
struct AIBinder_DeathRecipient {
    AIBinder_DeathRecipient_onBinderDied onDied;
    int number = 0;
    // Set under the world lock when the owner's handle is deleted; deliverDeath checks it before
    // it calls onDied.
    bool deleted = false;
};

namespace host::binder {

namespace {

// One registration of a recipient on a proxy. It goes from kLinked to kPending when the object's
// process dies, and to kDone once delivered, unlinked or dropped; kDone is final and pruneLinks
// then removes it from the list. A queued notification can outlive the proxy, so deliverDeath must
// not follow the raw proxy pointer.
struct DeathLink {
    enum class State { kLinked, kPending, kDone };
    AIBinder* proxy;
    std::shared_ptr<AIBinder_DeathRecipient> recipient;
    void* cookie;
    State state = State::kLinked;
};
using LinkPtr = std::shared_ptr<DeathLink>;

// One call in flight, shared by the waiting caller, the target's queue and its active set. The
// first of runTransaction and killLocked to set done decides status; the other then leaves the
// result alone. The cv is used with the world lock.
struct Transaction {
    AIBinder* node = nullptr;  // strong reference held while the transaction exists
    transaction_code_t code = 0;
    binder_flags_t flags = 0;
    pid_t callingPid = 0;
    std::unique_ptr<AParcel> in;
    std::unique_ptr<AParcel> reply;
    bool done = false;
    binder_status_t status = STATUS_OK;
    std::condition_variable cv;
};

// One queue entry: a transaction if that pointer is set, otherwise fn. Entries accepted by enqueue
// count in World::pendingWork until they have run or been dropped.
struct Work {
    std::shared_ptr<Transaction> transaction;
    std::function<void()> fn;
};

}  // namespace

// A simulated process, which is a work queue served by threads of the one real process. Its fields
// other than the constants are guarded by the world lock. Joinable threads must be joined before
// it is destroyed, or the std::thread destructor ends the program; reset sees to that.
class Process : public std::enable_shared_from_this<Process> {
  public:
    Process(std::string name, pid_t pid, bool host, uint32_t threads)
        : name(std::move(name)), pid(pid), isHost(host), maxThreads(threads) {}

    const std::string name;
    const pid_t pid;
    const bool isHost;
    uint32_t maxThreads;
    bool alive = true;
    bool poolStarted = false;
    std::deque<Work> queue;
    std::condition_variable cv;
    std::vector<std::thread> threads;
    std::set<std::shared_ptr<Transaction>> active;  // queued or running, to fail on death
    // Holds no references: a proxy removes its own entry when its last strong reference goes. One
    // entry per target gives a process the same proxy pointer each time it receives the same
    // object.
    std::map<AIBinder*, AIBinder*> proxies;         // target object -> this process's proxy
    // Objects whose strong count has not reached zero; an entry goes just before onDestroy runs.
    std::set<AIBinder*> locals;
};

namespace {

// Null on threads the simulation did not start, which current() takes as threads of the host.
thread_local Process* tlsProcess = nullptr;
// Zero while the thread serves no transaction; AIBinder_getCallingPid then answers with the
// process's own pid.
thread_local pid_t tlsCallingPid = 0;

// All shared state of the simulation. mutex guards everything except the trace sink, which has its
// own lock so that a sink runs without the world lock held.
struct World {
    std::mutex mutex;
    std::condition_variable idle;
    size_t pendingWork = 0;
    std::vector<std::shared_ptr<Process>> processes;
    std::shared_ptr<Process> host;
    std::list<LinkPtr> links;
    std::map<AIBinder_DeathRecipient*, std::shared_ptr<AIBinder_DeathRecipient>> recipients;
    bool deathsHeld = false;
    // Notifications kept back while deathsHeld is set. They are not in pendingWork, so
    // waitUntilIdle returns although some are waiting here.
    std::vector<std::pair<std::shared_ptr<Process>, Work>> heldDeaths;
    int nextPid = 20000;
    int nextRecipient = 1;
    uint64_t nextSerial = 1;
    std::mutex traceMutex;
    TraceSink traceSink;
};

// Never destroyed: library destructors may still call in at exit.
World& world() {
    static World* w = [] {
        auto* created = new World;
        // The host gets no threads here. Work queued to it waits until
        // ABinderProcess_startThreadPool or ABinderProcess_joinThreadPool provides some.
        created->host = std::make_shared<Process>("host", getpid(), true, 4);
        created->processes.push_back(created->host);
        return created;
    }();
    return *w;
}

Process* current() {
    return tlsProcess != nullptr ? tlsProcess : world().host.get();
}

bool hostThread() {
    return current()->isHost;
}

// Needs the lock. It may free link objects, so call it after a loop over w.links and not from
// inside one.
void pruneLinks(World& w) {
    w.links.remove_if([](const LinkPtr& l) { return l->state == DeathLink::State::kDone; });
}

void freeIfUnused(AIBinder* binder) {
    // The freeable test matters for local objects: while onDestroy still runs the counts may both
    // be zero, and deleting a weak handle in it must not free the object underneath.
    if (binder->strong == 0 && binder->weak == 0 && binder->freeable) delete binder;
}

// Called with the lock held; gives the caller a strong reference.
AIBinder* binderFor(AIBinder* binder, Process* process) {
    AIBinder* node = binder->local ? binder : binder->node;
    // An object that comes home is unwrapped. If A holds a proxy for an object of B and sends it
    // to B, B gets its own local object; sent to C, it becomes C's proxy for the same node.
    if (node->owner == process) {
        ++node->strong;
        return node;
    }
    auto it = process->proxies.find(node);
    if (it != process->proxies.end()) {
        ++it->second->strong;
        return it->second;
    }
    auto* proxy = new AIBinder;
    proxy->owner = process;
    proxy->local = false;
    proxy->node = node;
    proxy->holdsNode = true;
    proxy->strong = 1;
    // The proxy as a whole holds one reference on the node, however many strong references the
    // proxy itself gathers. Its clazz stays null until AIBinder_associateClass.
    ++node->strong;
    process->proxies[node] = proxy;
    return proxy;
}

// Copies a parcel into process's view, translating every binder object.
std::unique_ptr<AParcel> translate(const AParcel& source, Process* process) {
    auto copy = std::make_unique<AParcel>();
    copy->data = source.data;
    for (const auto& [offset, binder] : source.objects) {
        // The bytes are copied as they are and objects keep their offsets; just the handles
        // differ. The copy has its own reference for each entry, and the source keeps the ones it
        // had.
        copy->objects[offset] = binderFor(binder, process);
    }
    return copy;
}

// With the lock held: queues work for process; false when the process is dead.
bool enqueue(Process* process, Work work) {
    if (!process->alive) return false;
    // Counted under the same lock as the push, so waitUntilIdle cannot see the queue filled and
    // the count still at zero.
    ++world().pendingWork;
    process->queue.push_back(std::move(work));
    process->cv.notify_one();
    return true;
}

void finishWork(World& w) {
    // Called with the lock held, once for each entry that enqueue accepted. A missed call would
    // leave waitUntilIdle blocked for good.
    if (--w.pendingWork == 0) w.idle.notify_all();
}

void runTransaction(const std::shared_ptr<Transaction>& txn) {
    AParcel reply;
    // Saved and put back after the call, so the thread's earlier caller pid, zero outside a
    // transaction, is in place again for whatever it does next.
    pid_t savedCaller = std::exchange(tlsCallingPid, txn->callingPid);
    txn->in->position = 0;
    binder_status_t status =
            txn->node->clazz->onTransact(txn->node, txn->code, txn->in.get(), &reply);
    tlsCallingPid = savedCaller;
    // The references the request carried go before the caller hears back, so that a caller
    // sees a callee that dropped an object it was sent really let go of it.
    txn->in.reset();
    World& w = world();
    // The lock is declared after reply and is therefore released first. A reply that was not
    // handed over, as for a oneway call or a killed process, is destroyed without the lock.
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* owner = txn->node->owner;
    owner->active.erase(txn);
    // If killLocked ran during onTransact, the caller was already told STATUS_DEAD_OBJECT and this
    // result is dropped.
    if (!txn->done) {
        txn->done = true;
        txn->status = status;
        if ((txn->flags & FLAG_ONEWAY) == 0) {
            txn->reply = std::make_unique<AParcel>();
            txn->reply->data = std::move(reply.data);
            txn->reply->objects = std::move(reply.objects);
            // A moved-from map has no promised content. Clearing it makes sure the local parcel no
            // longer lists references that now belong to txn->reply.
            reply.objects.clear();
        }
        txn->cv.notify_all();
    }
    // Cleared under the lock; workerLoop's notify_all afterwards wakes the threads that passed
    // over the next oneway call to this object.
    if (txn->flags & FLAG_ONEWAY) txn->node->asyncBusy = false;
}

// The body of a binder thread, which ends when its process is dead. The lock is held except while
// an entry runs and is destroyed, so user code may call back into the driver.
void workerLoop(Process* process) {
    tlsProcess = process;
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        process->cv.wait(lock, [&] { return !process->queue.empty() || !process->alive; });
        if (!process->alive) break;
        // A oneway transaction waits while an earlier one to the same object still runs.
        auto it = std::find_if(process->queue.begin(), process->queue.end(), [](const Work& work) {
            return !work.transaction || (work.transaction->flags & FLAG_ONEWAY) == 0 ||
                   !work.transaction->node->asyncBusy;
        });
        if (it == process->queue.end()) {
            // Waits without a condition on purpose: the queue is not empty, so the wait above
            // would return at once and the loop would spin until the busy object is done.
            process->cv.wait(lock);
            continue;
        }
        Work work = std::move(*it);
        process->queue.erase(it);
        if (work.transaction && (work.transaction->flags & FLAG_ONEWAY)) {
            work.transaction->node->asyncBusy = true;
        }
        lock.unlock();
        if (work.transaction) {
            runTransaction(work.transaction);
            // Gives back the reference AIBinder_transact took for the transaction. This can be the
            // last one and run onDestroy, so it happens without the lock.
            AIBinder_decStrong(work.transaction->node);
        } else {
            work.fn();
        }
        // Destroys the entry and what its function captured before finishWork counts it as done. A
        // waitUntilIdle caller thus sees the effects of those destructors too.
        work = Work();
        lock.lock();
        // Finishing a oneway call may unblock the next one on another thread.
        process->cv.notify_all();
        finishWork(w);
    }
}

void startThreads(Process* process, uint32_t count) {
    process->poolStarted = true;
    // The lock is held by the callers, so the new threads stop at the start of workerLoop until
    // the caller lets go of it.
    for (uint32_t i = 0; i < count; ++i) process->threads.emplace_back(workerLoop, process);
}

std::string pointerText(const void* p) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%p", p);
    return buffer;
}

std::string recipientText(const AIBinder_DeathRecipient* recipient) {
    return recipient == nullptr ? "null" : "R" + std::to_string(recipient->number);
}

// "BINDER, RECIPIENT, COOKIE" as the trace shows a death link.
std::string linkText(const AIBinder* binder, const AIBinder_DeathRecipient* recipient,
                     const void* cookie) {
    return internal::describe(binder) + ", " + recipientText(recipient) + ", " +
           pointerText(cookie);
}

}  // namespace

namespace internal {

// Reads the class of the node, so a proxy shows its descriptor even before a class was associated
// with it.
std::string describe(const AIBinder* binder) {
    if (binder == nullptr) return "null";
    const AIBinder* node = binder->local ? binder : binder->node;
    return node->clazz == nullptr ? "binder" : node->clazz->descriptor;
}

std::string quote(const std::string& s) {
    return quoteString(s);
}

std::mutex& worldMutex() {
    return world().mutex;
}

Process* currentProcessRaw() {
    return current();
}

// Needs worldMutex() held, and the caller owns the strong reference it gets back.
AIBinder* binderForLocked(AIBinder* binder, Process* process) {
    return binderFor(binder, process);
}

Process* nodeOwner(const AIBinder* binder) {
    return binder->local ? binder->owner : binder->node->owner;
}

// Takes no lock: for callers that already hold worldMutex(), where isAlive would block on the same
// mutex.
bool processAlive(const Process* process) {
    return process->alive;
}

}  // namespace internal

// ---- Control API ----

std::string quoteString(const std::string& s) {
    std::string out = "\"";
    // Going through unsigned char keeps bytes from 0x80 up positive, so they pass the range test
    // below and print as three octal digits.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    // Octal: unlike \x it cannot swallow a following digit.
                    char buffer[8];
                    // Three digits at all times: byte 1 followed by the character 7 becomes \0017,
                    // which reads back as the same two characters. Byte 0xC3 becomes \303.
                    snprintf(buffer, sizeof(buffer), "\\%03o", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

ProcessHandle hostProcess() {
    return world().host;
}

ProcessHandle currentProcess() {
    return current()->shared_from_this();
}

ProcessHandle createProcess(const std::string& name, uint32_t threads) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    // A request for zero threads still gets one, as queued work would otherwise never run.
    auto process = std::make_shared<Process>(name, w.nextPid++, false, std::max(threads, 1u));
    w.processes.push_back(process);
    startThreads(process.get(), process->maxThreads);
    return process;
}

const std::string& processName(const ProcessHandle& process) {
    return process->name;
}

pid_t processPid(const ProcessHandle& process) {
    return process->pid;
}

bool isAlive(const ProcessHandle& process) {
    std::lock_guard<std::mutex> lock(world().mutex);
    return process->alive;
}

namespace {

// Runs as a work entry in the process that made the link. The decision is taken under the lock and
// the callback made without it, with a shared_ptr keeping the recipient alive if the callback
// deletes it. The link is removed before the call, so an unlink from inside the callback finds
// none and answers STATUS_DEAD_OBJECT.
void deliverDeath(const LinkPtr& link) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    std::shared_ptr<AIBinder_DeathRecipient> recipient = link->recipient;
    // An unlink, a release of the proxy or a delete of the recipient turned kPending into kDone,
    // and the queued entry then does nothing.
    bool deliver = link->state == DeathLink::State::kPending && !recipient->deleted;
    void* cookie = link->cookie;
    link->state = DeathLink::State::kDone;
    pruneLinks(w);
    lock.unlock();
    if (deliver) recipient->onDied(cookie);
}

// With the lock held. What must be released or destroyed without the lock is collected.
void killLocked(Process* process, std::vector<AIBinder*>* release, std::vector<Work>* garbage,
                bool notify) {
    World& w = world();
    // The host is never killed, and a second kill of the same process has no effect.
    if (!process->alive || process->isHost) return;
    // Set before anything is cleared: from here on enqueue refuses work and AIBinder_transact
    // refuses calls.
    process->alive = false;
    // Queued work is dropped; every waiting caller learns that the object is dead.
    for (Work& work : process->queue) {
        // An entry still queued will not reach workerLoop, so its node reference is released from
        // here. A transaction already running keeps its own until its thread finishes. With one
        // running and two queued, pendingWork falls from 3 to 1 here.
        if (work.transaction) release->push_back(work.transaction->node);
        garbage->push_back(std::move(work));
        finishWork(w);
    }
    process->queue.clear();
    // The active set has queued and running transactions alike, so callers of both wake now. One
    // already done keeps the status it has.
    for (const auto& txn : process->active) {
        if (!txn->done) {
            txn->done = true;
            txn->status = STATUS_DEAD_OBJECT;
            txn->cv.notify_all();
        }
    }
    process->active.clear();
    // The references the process held die with it.
    for (auto& [node, proxy] : process->proxies) {
        if (proxy->holdsNode) {
            // Cleared along with handing over the node, so that a later last release of the proxy
            // does not drop the same reference again.
            proxy->holdsNode = false;
            release->push_back(node);
        }
    }
    process->proxies.clear();
    for (auto& link : w.links) {
        // Must come before the loop that notifies: a link made by the dying process, even on one
        // of its own objects' proxies, has nobody left to tell.
        if (link->proxy->owner == process) link->state = DeathLink::State::kDone;
    }
    detail::dropRegistrationsOf(process, release);
    // Every link on its objects from a live process is notified once.
    for (auto& link : w.links) {
        if (link->state != DeathLink::State::kLinked || link->proxy->node->owner != process) {
            continue;
        }
        if (!notify) {
            link->state = DeathLink::State::kDone;
            continue;
        }
        link->state = DeathLink::State::kPending;
        Work work;
        // The closure shares ownership of the link, which therefore survives being pruned from the
        // list while the notification is queued or held.
        work.fn = [link] { deliverDeath(link); };
        Process* receiver = link->proxy->owner;
        if (w.deathsHeld) {
            w.heldDeaths.emplace_back(receiver->shared_from_this(), std::move(work));
        } else {
            enqueue(receiver, std::move(work));
        }
    }
    pruneLinks(w);
    // Wakes idle threads so that they see alive is false and end. They are joined later, in reset.
    process->cv.notify_all();
}

void releaseAll(const std::vector<AIBinder*>& release) {
    // Call without the lock: AIBinder_decStrong takes it and may run onDestroy.
    for (AIBinder* binder : release) AIBinder_decStrong(binder);
}

}  // namespace

void killProcess(const ProcessHandle& process) {
    std::vector<AIBinder*> release;
    // Declared outside the locked block, so dropped work, with its parcels and captured objects,
    // is destroyed after the lock is released.
    std::vector<Work> garbage;
    {
        std::lock_guard<std::mutex> lock(world().mutex);
        killLocked(process.get(), &release, &garbage, true);
    }
    releaseAll(release);
}

bool postToProcess(const ProcessHandle& process, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(world().mutex);
    Work work;
    work.fn = std::move(fn);
    return enqueue(process.get(), std::move(work));
}

// Runs fn on a thread of the process and waits for it. False means the process was dead or died
// before fn was seen to finish. The target needs a free thread: called by a process's sole thread
// on its own process, it would wait forever.
bool runInProcess(const ProcessHandle& process, std::function<void()> fn) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the posted function, which may still be running after this call gave up on a
    // dead process and returned.
    auto state = std::make_shared<Done>();
    bool posted = postToProcess(process, [state, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
    });
    if (!posted) return false;
    std::unique_lock<std::mutex> lock(state->mutex);
    // A process killed meanwhile drops the function: stop waiting once it is dead.
    while (!state->done) {
        // Death does not signal this condition variable, so the wait wakes every 20 ms to ask
        // isAlive.
        if (state->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->done; })) {
            break;
        }
        if (!isAlive(process)) return false;
    }
    return true;
}

// Not for use from inside queued work: the entry that calls it is itself counted, so the count
// could not reach zero.
void waitUntilIdle() {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&] { return w.pendingWork == 0; });
}

void setDeathNotificationsHeld(bool held) {
    std::lock_guard<std::mutex> lock(world().mutex);
    // Switching the hold off here leaves those already held where they are;
    // releaseDeathNotifications sends them, in the order they were held.
    world().deathsHeld = held;
}

void releaseDeathNotifications() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.deathsHeld = false;
    for (auto& [process, work] : w.heldDeaths) {
        if (!process->alive) continue;  // the notification has nowhere to go
        enqueue(process.get(), std::move(work));
    }
    w.heldDeaths.clear();
}

void setTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(world().traceMutex);
    world().traceSink = std::move(sink);
}

void trace(const std::string& name, const std::string& args, const std::string& result) {
    // Calls made on threads of other simulated processes are left out, so a trace shows the host's
    // side alone.
    if (!hostThread()) return;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.traceMutex);
    // The sink runs under traceMutex, which is not recursive. It must not call setTraceSink or, on
    // a host thread, anything that traces.
    if (w.traceSink) w.traceSink(TraceCall{name, args, result});
}

// Returns the simulation to the host process alone. The order matters: finish running work, mark
// everything dead under the lock, release references without it, then join the threads, which need
// the lock themselves to notice the death. It cannot be called from work in a simulated process,
// which would wait for itself.
void reset() {
    waitUntilIdle();
    World& w = world();
    std::vector<AIBinder*> release;
    std::vector<Work> garbage;
    std::vector<std::shared_ptr<Process>> dead;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto& held : w.heldDeaths) garbage.push_back(std::move(held.second));
        w.heldDeaths.clear();
        // Links go first and the kills below pass notify as false, so tearing down causes no death
        // callbacks.
        for (auto& link : w.links) link->state = DeathLink::State::kDone;
        pruneLinks(w);
        for (auto& process : w.processes) {
            if (!process->isHost) killLocked(process.get(), &release, &garbage, false);
        }
        w.deathsHeld = false;
        // Trace names start again at R1, which keeps traces taken after a reset comparable.
        w.nextRecipient = 1;
        for (auto it = w.processes.begin(); it != w.processes.end();) {
            if ((*it)->isHost) {
                ++it;
            } else {
                // Keeps the process alive until its threads are joined; they still use it through
                // a plain pointer.
                dead.push_back(*it);
                it = w.processes.erase(it);
            }
        }
        detail::resetServiceManager(&release);
    }
    releaseAll(release);
    for (auto& process : dead) {
        for (auto& thread : process->threads) thread.join();
        process->threads.clear();
    }
    garbage.clear();
}

// The same number for an object and all its proxies, since a proxy answers with its node's serial.
// Serials start at 1, which leaves 0 for null.
uint64_t objectId(const AIBinder* binder) {
    if (binder == nullptr) return 0;
    std::lock_guard<std::mutex> lock(world().mutex);
    return (binder->local ? binder : binder->node)->serial;
}

size_t liveLocalObjects(const ProcessHandle& process) {
    std::lock_guard<std::mutex> lock(world().mutex);
    return process->locals.size();
}

}  // namespace host::binder

using host::binder::Process;
using host::binder::World;
using host::binder::internal::describe;

// ---- Classes and objects ----

AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy,
                                      AIBinder_Class_onTransact onTransact) {
    if (interfaceDescriptor == nullptr || onCreate == nullptr || onDestroy == nullptr ||
        onTransact == nullptr) {
        return nullptr;
    }
    // Classes live for the whole program, as on a device.
    return new AIBinder_Class{interfaceDescriptor, onCreate, onDestroy, onTransact};
}

const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz) {
    return clazz->descriptor.c_str();
}

// The caller owns the first strong reference. onCreate runs before the lock is taken, so it may
// create or use other binders.
AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    void* userData = clazz->onCreate(args);
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto* binder = new AIBinder;
    binder->owner = host::binder::current();
    binder->clazz = clazz;
    binder->userData = userData;
    binder->strong = 1;
    binder->serial = w.nextSerial++;
    binder->owner->locals.insert(binder);
    return binder;
}

bool AIBinder_isRemote(const AIBinder* binder) {
    return binder != nullptr && !binder->local;
}

bool AIBinder_isAlive(const AIBinder* binder) {
    if (binder == nullptr) return false;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    if (binder->local) return true;
    // holdsNode is tested first: once the proxy has given up its reference, node may already be
    // freed and must not be followed.
    return binder->holdsNode && binder->node->owner->alive;
}

binder_status_t AIBinder_ping(AIBinder* binder) {
    return AIBinder_isAlive(binder) ? STATUS_OK : STATUS_DEAD_OBJECT;
}

// The caller must already hold a strong reference, as there is no test for a released object; from
// a weak handle use AIBinder_Weak_promote.
void AIBinder_incStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    ++binder->strong;
}

// Drops one strong reference. At zero, a local object runs onDestroy and a proxy lets go of its
// node, both after the lock is released because either may come back into the driver. If the last
// proxy held the last reference on an object, one call here thus ends both.
void AIBinder_decStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    auto& w = host::binder::world();
    AIBinder_Class_onDestroy onDestroy = nullptr;
    void* userData = nullptr;
    AIBinder* releaseNode = nullptr;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (--binder->strong > 0) return;
        // Set while still locked, so a promote that comes after this fails even while onDestroy is
        // running.
        binder->released = true;
        if (binder->local) {
            binder->owner->locals.erase(binder);
            onDestroy = binder->clazz->onDestroy;
            userData = binder->userData;
        } else {
            auto it = binder->owner->proxies.find(binder->node);
            // The death of the process empties its proxy map, so the entry may be missing.
            if (it != binder->owner->proxies.end() && it->second == binder) {
                binder->owner->proxies.erase(it);
            }
            if (binder->holdsNode) {
                binder->holdsNode = false;
                releaseNode = binder->node;
            }
            // Links made through this proxy go with it.
            for (auto& link : w.links) {
                if (link->proxy == binder) link->state = host::binder::DeathLink::State::kDone;
            }
            host::binder::pruneLinks(w);
            binder->freeable = true;
            host::binder::freeIfUnused(binder);
        }
    }
    if (onDestroy != nullptr) {
        onDestroy(userData);
        std::lock_guard<std::mutex> lock(w.mutex);
        // The object's memory may go now. If weak handles remain, the last AIBinder_Weak_delete
        // frees it instead.
        binder->freeable = true;
        host::binder::freeIfUnused(binder);
    }
    if (releaseNode != nullptr) AIBinder_decStrong(releaseNode);
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    if (binder == nullptr) return -1;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    // Counts this handle alone: a proxy with two strong references gives 2, although it adds just
    // 1 to its node's count.
    return binder->strong;
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    if (binder == nullptr || clazz == nullptr) return false;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    // A local object keeps the class it was made with; the call merely tells whether the
    // descriptors agree, so two definitions of one interface match.
    if (binder->local) return binder->clazz->descriptor == clazz->descriptor;
    // The remote object's interface is compared by descriptor, as binder does.
    if (binder->node->clazz->descriptor != clazz->descriptor) return false;
    // The proxy takes the caller's class pointer, which AIBinder_prepareTransaction requires to be
    // set.
    binder->clazz = clazz;
    return true;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return binder->clazz;
}

void* AIBinder_getUserData(AIBinder* binder) {
    if (binder == nullptr || !binder->local) return nullptr;
    return binder->userData;
}

uid_t AIBinder_getCallingUid() {
    // The simulated processes share one real process and hence one uid.
    return getuid();
}

pid_t AIBinder_getCallingPid() {
    // A direct call on a local object does not change the stored pid, so code reached that way
    // while serving a transaction still sees the outer caller.
    return host::binder::tlsCallingPid != 0 ? host::binder::tlsCallingPid
                                            : host::binder::current()->pid;
}

binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in) {
    if (binder == nullptr || in == nullptr) return STATUS_UNEXPECTED_NULL;
    // A proxy needs AIBinder_associateClass first. On success the caller owns the parcel until
    // AIBinder_transact takes it.
    if (AIBinder_getClass(binder) == nullptr) return STATUS_INVALID_OPERATION;
    *in = new AParcel;
    return STATUS_OK;
}

// Runs a call directly on a local object, or queues it to the process that owns the node. A
// two-way remote call then waits for the reply. Parcels are translated on the way in and on the
// way out, so each side sees handles of its own process.
binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags) {
    if (in == nullptr) return STATUS_UNEXPECTED_NULL;
    // The request is consumed whatever the outcome: *in becomes null and the parcel is freed, also
    // when the checks below fail.
    std::unique_ptr<AParcel> request(std::exchange(*in, nullptr));
    if (binder == nullptr || out == nullptr || request == nullptr) return STATUS_UNEXPECTED_NULL;
    *out = nullptr;
    if (binder->local) {
        // Calls on an object of the own process are plain function calls.
        auto reply = std::make_unique<AParcel>();
        request->position = 0;
        binder_status_t status =
                binder->clazz->onTransact(binder, code, request.get(), reply.get());
        // A oneway call has no reply to hand out, so what the callee wrote is freed with the local
        // parcel.
        if ((flags & FLAG_ONEWAY) == 0) *out = reply.release();
        return status;
    }
    auto& w = host::binder::world();
    auto txn = std::make_shared<host::binder::Transaction>();
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* caller = host::binder::current();
    AIBinder* node = binder->node;
    Process* target = node->owner;
    if (!binder->holdsNode || !target->alive || !caller->alive) return STATUS_DEAD_OBJECT;
    txn->node = node;
    // Keeps the target object alive until the call has run, even if the caller drops its proxy
    // meanwhile. workerLoop releases it afterwards, or killLocked does if the call never started.
    ++node->strong;
    txn->code = code;
    txn->flags = flags;
    txn->callingPid = caller->pid;
    txn->in = host::binder::translate(*request, target);
    // Entered in active under the same lock as the liveness check and the enqueue, so a kill
    // either comes before and is reported, or comes after and finds the transaction.
    target->active.insert(txn);
    host::binder::Work work;
    work.transaction = txn;
    host::binder::enqueue(target, work);
    if (flags & FLAG_ONEWAY) {
        lock.unlock();
        return STATUS_OK;
    }
    // The waiting thread serves no work meanwhile. If the callee calls back into this process,
    // another of its threads has to take that call.
    txn->cv.wait(lock, [&] { return txn->done; });
    binder_status_t status = txn->status;
    std::unique_ptr<AParcel> reply;
    // The reply holds handles of the target's view; translating them adds references for the
    // caller, under the lock that binderFor needs.
    if (txn->reply) reply = host::binder::translate(*txn->reply, caller);
    std::unique_ptr<AParcel> stale = std::move(txn->reply);
    lock.unlock();
    // The target's references in the untranslated reply go after unlocking, since
    // AIBinder_decStrong takes the lock itself.
    stale.reset();
    request.reset();
    // A failed remote call leaves *out null, even if the callee had written a reply.
    if (status == STATUS_OK) *out = reply ? reply.release() : new AParcel;
    return status;
}

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    ++binder->weak;
    return new AIBinder_Weak{binder};
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        --weakBinder->binder->weak;
        // Frees the memory if this was the last handle of an object already destroyed; otherwise
        // it does nothing.
        host::binder::freeIfUnused(weakBinder->binder);
    }
    delete weakBinder;
}

AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    AIBinder* binder = weakBinder->binder;
    // Tests the flag and not the count, because a released object stays released. The lock makes
    // this test and the increment one step against a concurrent last AIBinder_decStrong.
    if (binder->released) return nullptr;
    ++binder->strong;
    return binder;
}

// ---- Death notifications ----

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(
        AIBinder_DeathRecipient_onBinderDied onBinderDied) {
    // A null callback makes no recipient: the result is null, and the call is still traced.
    AIBinder_DeathRecipient* recipient = nullptr;
    if (onBinderDied != nullptr) {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        auto& w = host::binder::world();
        auto shared = std::make_shared<AIBinder_DeathRecipient>();
        shared->onDied = onBinderDied;
        shared->number = w.nextRecipient++;
        recipient = shared.get();
        // The map holds the owner's share; links add their own, so the raw pointer the caller gets
        // stays valid until it is deleted.
        w.recipients[recipient] = std::move(shared);
    }
    host::binder::trace("AIBinder_DeathRecipient_new", "", host::binder::recipientText(recipient));
    return recipient;
}

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
    if (recipient == nullptr) return;
    std::string text = host::binder::recipientText(recipient);
    std::shared_ptr<AIBinder_DeathRecipient> owner;
    {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.recipients.find(recipient);
        if (it == w.recipients.end()) return;
        owner = std::move(it->second);
        w.recipients.erase(it);
        // Its links go with it, including notifications not yet delivered.
        owner->deleted = true;
        for (auto& link : w.links) {
            // A notification already queued or held stays there, but finds its link at kDone and
            // makes no call.
            if (link->recipient == owner) link->state = host::binder::DeathLink::State::kDone;
        }
        host::binder::pruneLinks(w);
    }
    host::binder::trace("AIBinder_DeathRecipient_delete", text, "");
}

namespace {

// Why a death-link call on binder cannot proceed, or STATUS_OK.
binder_status_t linkTargetStatus(const AIBinder* binder, const AIBinder_DeathRecipient* recipient) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    // Only proxies die; a local object cannot be watched.
    if (binder->local) return STATUS_INVALID_OPERATION;
    return STATUS_OK;
}

}  // namespace

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Linking to an object that is already dead is refused and brings no notification later.
        if (!binder->holdsNode || !binder->node->owner->alive) {
            status = STATUS_DEAD_OBJECT;
        } else {
            auto it = w.recipients.find(recipient);
            if (it == w.recipients.end()) {
                status = STATUS_BAD_VALUE;
            } else {
                // There is no check for duplicates: the same three values linked twice make two
                // links, each notified and each needing its own unlink.
                w.links.push_back(std::make_shared<host::binder::DeathLink>(
                        host::binder::DeathLink{binder, it->second, cookie}));
            }
        }
    }
    host::binder::trace("AIBinder_linkToDeath", args, std::to_string(status));
    return status;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        status = STATUS_NAME_NOT_FOUND;
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Removes one match, the earliest made. The cookie is part of the match, so one recipient
        // can watch a proxy under several cookies.
        for (auto& link : w.links) {
            if (link->proxy != binder || link->recipient.get() != recipient ||
                link->cookie != cookie || link->state == host::binder::DeathLink::State::kDone) {
                continue;
            }
            // A notification still on its way is cancelled, but the object is dead.
            status = link->state == host::binder::DeathLink::State::kLinked ? STATUS_OK
                                                                            : STATUS_DEAD_OBJECT;
            link->state = host::binder::DeathLink::State::kDone;
            break;
        }
        // After delivery the link is gone from the list, so without this a caller would hear that
        // the name was not found where the object has in fact died.
        if (status == STATUS_NAME_NOT_FOUND && !binder->node->owner->alive) {
            status = STATUS_DEAD_OBJECT;
        }
        host::binder::pruneLinks(w);
    }
    host::binder::trace("AIBinder_unlinkToDeath", args, std::to_string(status));
    return status;
}

// ---- Thread pool ----

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    Process* process = host::binder::current();
    // The size is fixed once the pool runs, and zero is refused; false leaves the setting as it
    // was.
    if (process->poolStarted || numThreads == 0) return false;
    process->maxThreads = numThreads;
    return true;
}

void ABinderProcess_startThreadPool() {
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    Process* process = host::binder::current();
    // Repeated calls add no threads.
    if (process->poolStarted) return;
    host::binder::startThreads(process, process->maxThreads);
}

// Makes the calling thread a binder thread of its process. For the host it does not return, as the
// host is never marked dead.
void ABinderProcess_joinThreadPool() {
    Process* process = host::binder::current();
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        // Marks the pool as started without starting its other threads, so
        // ABinderProcess_startThreadPool has to come before this call to have any effect.
        process->poolStarted = true;
    }
    host::binder::workerLoop(process);
}
