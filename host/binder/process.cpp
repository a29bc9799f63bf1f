// Processes and their binder threads: the world, pools that grow on demand, work queues, deaths
// of processes, idleness and reset.
#include <android/binder_process.h>
#include <android/log.h>
#include <host/binder_control.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "driver.h"
#include "internal.h"

namespace host::binder {

namespace {

// The calling thread's state. Library destructors may call in after the thread's own
// thread-local objects are gone (at exit), hence the trivially destructible guards.
thread_local bool tlsThreadGone = false;
struct ThreadSlot {
    std::shared_ptr<ThreadState> state;
    ~ThreadSlot() { tlsThreadGone = true; }
};
thread_local ThreadSlot tlsThread;

// A device's default pool size.
constexpr uint32_t kDefaultMaxThreads = 15;

bool runnable(const Work& work) {
    return !work.transaction || (work.transaction->flags & FLAG_ONEWAY) == 0 ||
           !work.transaction->node->asyncBusy;
}

void workerLoop(std::shared_ptr<Process> process);

// With the lock held.
void spawnLocked(Process* process) {
    ++process->threads;
    ++process->starting;
    std::thread thread(workerLoop, process->shared_from_this());
    std::thread::id id = thread.get_id();
    world().threads.emplace(id, std::move(thread));
}

void growIfNeededLocked(Process* process) {
    if (!process->poolStarted) return;
    size_t waiting = static_cast<size_t>(
            std::count_if(process->queue.begin(), process->queue.end(), runnable));
    // A device's driver asks for a thread when none is free, up to the maximum beyond the first.
    const uint32_t limit =
            process->isHost ? 1 + process->maxThreads + process->joined : process->maxThreads;
    while (waiting > process->idle + process->starting && process->threads < limit) {
        spawnLocked(process);
    }
}

// spawned: started by the pool, rather than a thread that joined it.
void serve(Process* process, bool spawned) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (spawned) --process->starting;
    for (;;) {
        ++process->idle;
        process->cv.wait(lock, [&] {
            return !process->alive ||
                   std::any_of(process->queue.begin(), process->queue.end(), runnable);
        });
        --process->idle;
        if (!process->alive) break;
        auto it = std::find_if(process->queue.begin(), process->queue.end(), runnable);
        Work work = std::move(*it);
        process->queue.erase(it);
        const bool oneway = work.transaction && (work.transaction->flags & FLAG_ONEWAY);
        if (oneway) work.transaction->node->asyncBusy = true;
        lock.unlock();
        runWork(work);
        work = Work();
        lock.lock();
        // Only the end of a oneway call can make queued work runnable (the next oneway call to
        // the same object); this thread looks for work itself, so one more is woken for it.
        if (oneway && std::count_if(process->queue.begin(), process->queue.end(), runnable) > 1) {
            process->cv.notify_one();
        }
        finishWork(w);
    }
}

void workerLoop(std::shared_ptr<Process> process) {
    currentThread()->process = process;
    serve(process.get(), true);
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    --process->threads;
    w.finished.push_back(std::this_thread::get_id());
    if (process->threads == 0 && w.dying.erase(process) > 0) w.idle.notify_all();
}

void killAndCollect(Process* process, bool notify) {
    Garbage garbage;
    std::lock_guard<std::mutex> lock(world().mutex);
    killLocked(process, &garbage, notify);
    reapLocked(&garbage);
}

}  // namespace

Garbage::~Garbage() {
    for (const UnlinkedCall& call : unlinked) call.run();
    transactions.clear();
    for (AIBinder* binder : release) AIBinder_decStrong(binder);
    functions.clear();
    for (std::thread& thread : threads) thread.join();
}

// Never destroyed: library destructors may still call in at exit.
World& world() {
    static World* w = [] {
        auto* created = new World;
        created->host = std::make_shared<Process>("host", getpid(), true, kDefaultMaxThreads);
        created->processes.push_back(created->host);
        return created;
    }();
    return *w;
}

std::shared_ptr<ThreadState> currentThread() {
    if (tlsThreadGone) {
        // A host thread at its very end: a state for this one call.
        auto state = std::make_shared<ThreadState>();
        state->process = world().host;
        return state;
    }
    if (!tlsThread.state) {
        tlsThread.state = std::make_shared<ThreadState>();
        tlsThread.state->process = world().host;
    }
    return tlsThread.state;
}

Process* current() {
    return currentThread()->process.get();
}

bool hostThread() {
    return current()->isHost;
}

bool enqueue(Process* process, Work work) {
    if (!process->alive) return false;
    ++world().pendingWork;
    process->queue.push_back(std::move(work));
    growIfNeededLocked(process);
    // One item, one thread, as the driver hands a transaction to one waiting thread: every
    // pool thread waits for the same thing, so waking them all only sends the rest back to
    // sleep, which with a full pool costs more than the call.
    process->cv.notify_one();
    return true;
}

void finishWork(World& w) {
    if (--w.pendingWork == 0) w.idle.notify_all();
}

void discardLocked(Work work, Garbage* garbage) {
    if (work.transaction) {
        const TxnPtr& txn = work.transaction;
        if (!txn->done) {
            txn->done = true;
            txn->status = STATUS_DEAD_OBJECT;
            if (txn->caller) txn->caller->cv.notify_all();
        }
        garbage->release.push_back(txn->node);
        garbage->transactions.push_back(std::move(work.transaction));
    }
    if (work.died != nullptr) decWeakLocked(work.died);
    if (work.release != nullptr) garbage->release.push_back(work.release);
    if (work.fn) garbage->functions.push_back(std::move(work.fn));
}

void runWork(Work& work) {
    if (work.transaction) {
        runTransaction(work.transaction);
        AIBinder_decStrong(work.transaction->node);
    } else if (work.died != nullptr) {
        deliverDeath(work.died);
    } else if (work.release != nullptr) {
        AIBinder_decStrong(work.release);
    } else {
        work.fn();
    }
}

void killLocked(Process* process, Garbage* garbage, bool notify) {
    World& w = world();
    if (!process->alive || process->isHost) return;
    process->alive = false;
    std::shared_ptr<Process> self = process->shared_from_this();
    w.processes.erase(std::remove(w.processes.begin(), w.processes.end(), self), w.processes.end());
    if (process->threads > 0) w.dying.insert(self);
    // Queued work is dropped; every waiting caller learns that the object is dead.
    for (Work& work : process->queue) {
        discardLocked(std::move(work), garbage);
        finishWork(w);
    }
    process->queue.clear();
    for (const auto& txn : process->active) {
        if (!txn->done) {
            txn->done = true;
            txn->status = STATUS_DEAD_OBJECT;
            if (txn->caller) txn->caller->cv.notify_all();
        }
        garbage->transactions.push_back(txn);
    }
    process->active.clear();
    // The references the process held die with it; so do the links it made.
    for (auto& [node, proxy] : process->proxies) {
        if (proxy->holdsNode) {
            proxy->holdsNode = false;
            releaseNodeLocked(node, garbage, notify);
        }
    }
    process->proxies.clear();
    dropLinksOfLocked(process, garbage, false);
    detail::dropRegistrationsOf(process, &garbage->release);
    // Each proxy of its objects with links learns of the death, once.
    for (const auto& receiver : w.processes) {
        for (auto& [node, proxy] : receiver->proxies) {
            if (node->owner.get() != process || !hasLinksLocked(proxy)) continue;
            if (notify) {
                queueDeathLocked(proxy);
            } else {
                for (auto& link : w.links) {
                    if (link->proxy == proxy) link->state = DeathLink::State::kDone;
                }
            }
        }
    }
    pruneLinks(w);
    process->cv.notify_all();
}

void reapLocked(Garbage* garbage) {
    World& w = world();
    std::thread::id self = std::this_thread::get_id();
    for (auto it = w.finished.begin(); it != w.finished.end();) {
        auto thread = w.threads.find(*it);
        if (*it == self || thread == w.threads.end()) {
            ++it;
            continue;
        }
        garbage->threads.push_back(std::move(thread->second));
        w.threads.erase(thread);
        it = w.finished.erase(it);
    }
}

namespace internal {

std::mutex& worldMutex() {
    return world().mutex;
}

Process* currentProcessRaw() {
    return current();
}

bool processAlive(const Process* process) {
    return process->alive;
}

}  // namespace internal

// ---- Control API ----

ProcessHandle hostProcess() {
    return world().host;
}

ProcessHandle currentProcess() {
    return current()->shared_from_this();
}

ProcessHandle createProcess(const std::string& name, uint32_t threads) {
    World& w = world();
    Garbage garbage;
    std::lock_guard<std::mutex> lock(w.mutex);
    reapLocked(&garbage);
    auto process = std::make_shared<Process>(name, w.nextPid++, false, std::max(threads, 1u));
    w.processes.push_back(process);
    // A service's pool starts with one thread and grows on demand.
    process->poolStarted = true;
    spawnLocked(process.get());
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

void killProcess(const ProcessHandle& process) {
    killAndCollect(process.get(), true);
}

bool postToProcess(const ProcessHandle& process, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(world().mutex);
    // Refused before it is moved: fn is destroyed by the caller's scope, without the lock.
    if (!process->alive) return false;
    Work work;
    work.fn = std::move(fn);
    return enqueue(process.get(), std::move(work));
}

bool runInProcess(const ProcessHandle& process, std::function<void()> fn) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool ran = false;
        bool ended = false;
    };
    // Signals once the function is gone: run to its end, or dropped unrun by a death.
    struct Ending {
        std::shared_ptr<Done> done;
        ~Ending() {
            std::lock_guard<std::mutex> lock(done->mutex);
            done->ended = true;
            done->cv.notify_all();
        }
    };
    auto done = std::make_shared<Done>();
    std::shared_ptr<Ending> ending(new Ending{done});
    bool posted = postToProcess(process, [ending, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lock(ending->done->mutex);
        ending->done->ran = true;
    });
    ending.reset();
    std::unique_lock<std::mutex> lock(done->mutex);
    if (!posted) return false;
    done->cv.wait(lock, [&] { return done->ended; });
    return done->ran;
}

void waitUntilIdle() {
    World& w = world();
    Garbage garbage;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&] { return w.pendingWork == 0 && w.dying.empty(); });
    reapLocked(&garbage);
    lock.unlock();
}

void reset() {
    waitUntilIdle();
    World& w = world();
    Garbage garbage;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto& held : w.heldDeaths) discardLocked(std::move(held.second), &garbage);
        w.heldDeaths.clear();
        // The host's links end as unlinked ones do, so that their owners may free the cookies.
        dropLinksOfLocked(w.host.get(), &garbage, true);
        for (auto& link : w.links) link->state = DeathLink::State::kDone;
        pruneLinks(w);
        w.holdStartedDeliveries = false;
        std::vector<std::shared_ptr<Process>> services;
        for (auto& process : w.processes) {
            if (!process->isHost) services.push_back(process);
        }
        for (auto& process : services) killLocked(process.get(), &garbage, false);
        w.deathsHeld = false;
        w.nextRecipient = 1;
        w.checkHooks.clear();
        detail::resetServiceManager(&garbage.release);
    }
    for (const UnlinkedCall& call : garbage.unlinked) call.run();
    garbage.unlinked.clear();
    garbage.transactions.clear();
    for (AIBinder* binder : garbage.release) AIBinder_decStrong(binder);
    garbage.release.clear();
    garbage.functions.clear();
    // The threads of the dead are reclaimed before the next test starts.
    waitUntilIdle();
}

size_t liveLocalObjects(const ProcessHandle& process) {
    std::lock_guard<std::mutex> lock(world().mutex);
    return process->locals.size();
}

}  // namespace host::binder

using host::binder::Process;

// ---- Thread pool ----

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    Process* process = host::binder::current();
    if (process->poolStarted && numThreads < process->maxThreads) {
        host::binder::internal::fatal("ABinderProcess_setThreadPoolMaxThreadCount",
                                      "Binder threadpool cannot be shrunk after starting");
    }
    process->maxThreads = numThreads;
    return true;
}

void ABinderProcess_startThreadPool() {
    bool noneRequested = false;
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        Process* process = host::binder::current();
        if (process->poolStarted) return;
        noneRequested = process->maxThreads == 0;
        process->poolStarted = true;
        host::binder::spawnLocked(process);
        host::binder::growIfNeededLocked(process);
    }
    if (noneRequested) {
        host::binder::internal::platformPrint(
                ANDROID_LOG_WARN, "ProcessState",
                "Extra binder thread started, but 0 threads requested. Do not use "
                "*startThreadPool when zero threads are requested.");
    }
}

bool ABinderProcess_isThreadPoolStarted() {
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return host::binder::current()->poolStarted;
}

void ABinderProcess_joinThreadPool() {
    Process* process = host::binder::current();
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        // Served by this thread; on its own it does not start the pool.
        ++process->threads;
        ++process->joined;
    }
    host::binder::serve(process, false);
}
