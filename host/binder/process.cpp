// Processes and their binder threads: the world, work queues, deaths of processes, idleness
// and reset.
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "driver.h"
#include "internal.h"

namespace host::binder {

thread_local Process* tlsProcess = nullptr;
thread_local pid_t tlsCallingPid = 0;

// Never destroyed: library destructors may still call in at exit.
World& world() {
    static World* w = [] {
        auto* created = new World;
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

// With the lock held: queues work for process; false when the process is dead.
bool enqueue(Process* process, Work work) {
    if (!process->alive) return false;
    ++world().pendingWork;
    process->queue.push_back(std::move(work));
    process->cv.notify_one();
    return true;
}

void finishWork(World& w) {
    if (--w.pendingWork == 0) w.idle.notify_all();
}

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
            AIBinder_decStrong(work.transaction->node);
        } else {
            work.fn();
        }
        work = Work();
        lock.lock();
        // Finishing a oneway call may unblock the next one on another thread.
        process->cv.notify_all();
        finishWork(w);
    }
}

void startThreads(Process* process, uint32_t count) {
    process->poolStarted = true;
    for (uint32_t i = 0; i < count; ++i) process->threads.emplace_back(workerLoop, process);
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
    std::lock_guard<std::mutex> lock(w.mutex);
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

// With the lock held. What must be released or destroyed without the lock is collected.
void killLocked(Process* process, std::vector<AIBinder*>* release, std::vector<Work>* garbage,
                bool notify) {
    World& w = world();
    if (!process->alive || process->isHost) return;
    process->alive = false;
    // Queued work is dropped; every waiting caller learns that the object is dead.
    for (Work& work : process->queue) {
        if (work.transaction) release->push_back(work.transaction->node);
        garbage->push_back(std::move(work));
        finishWork(w);
    }
    process->queue.clear();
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
            proxy->holdsNode = false;
            release->push_back(node);
        }
    }
    process->proxies.clear();
    for (auto& link : w.links) {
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
        work.fn = [link] { deliverDeath(link); };
        Process* receiver = link->proxy->owner;
        if (w.deathsHeld) {
            w.heldDeaths.emplace_back(receiver->shared_from_this(), std::move(work));
        } else {
            enqueue(receiver, std::move(work));
        }
    }
    pruneLinks(w);
    process->cv.notify_all();
}

void releaseAll(const std::vector<AIBinder*>& release) {
    for (AIBinder* binder : release) AIBinder_decStrong(binder);
}

}  // namespace

void killProcess(const ProcessHandle& process) {
    std::vector<AIBinder*> release;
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

bool runInProcess(const ProcessHandle& process, std::function<void()> fn) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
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
        if (state->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->done; })) {
            break;
        }
        if (!isAlive(process)) return false;
    }
    return true;
}

void waitUntilIdle() {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&] { return w.pendingWork == 0; });
}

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
        for (auto& link : w.links) link->state = DeathLink::State::kDone;
        pruneLinks(w);
        for (auto& process : w.processes) {
            if (!process->isHost) killLocked(process.get(), &release, &garbage, false);
        }
        w.deathsHeld = false;
        w.nextRecipient = 1;
        for (auto it = w.processes.begin(); it != w.processes.end();) {
            if ((*it)->isHost) {
                ++it;
            } else {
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

size_t liveLocalObjects(const ProcessHandle& process) {
    std::lock_guard<std::mutex> lock(world().mutex);
    return process->locals.size();
}

}  // namespace host::binder

using host::binder::Process;

// ---- Thread pool ----

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    Process* process = host::binder::current();
    if (process->poolStarted || numThreads == 0) return false;
    process->maxThreads = numThreads;
    return true;
}

void ABinderProcess_startThreadPool() {
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    Process* process = host::binder::current();
    if (process->poolStarted) return;
    host::binder::startThreads(process, process->maxThreads);
}

void ABinderProcess_joinThreadPool() {
    Process* process = host::binder::current();
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        process->poolStarted = true;
    }
    host::binder::workerLoop(process);
}
