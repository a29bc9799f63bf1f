/*
 * Makes the threads of a run wait for one another, with a separate mutex and condition variable
 * for call counts, parking, the gate and the watchdog. Callers report each finished call, which
 * wakes a waiter only when its count is reached; a checkpoint raises a flag and waits until the
 * other threads have parked or ended. Where two locks nest, progressMutex is taken before
 * parkMutex, and code that needs them the other way round lets go of the first.
 */
#include "pacing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

Pacing::Pacing(unsigned callers) : callers(callers) {
    // With 4 callers, indexes 4, 5 and 6 are the fault, event and checkpoint states. Each is
    // allocated on its own because atomics cannot be moved when the vector grows.
    for (unsigned t = 0; t < callers + 3; ++t) threads.push_back(std::make_unique<ThreadState>());
    for (unsigned t = 0; t < callers; ++t) threads[t]->name = "caller " + std::to_string(t);
    fault().name = "fault";
    event().name = "event";
    checkpoint().name = "checkpoint";
}

void Pacing::callDone() {
    uint64_t done = ++callsFinished;
    // Keeps the usual call free of the lock: a target is UINT64_MAX while nobody waits. A waiter
    // sets its target before it checks the count, so one side always sees the other.
    if (done >= faultWakeAt || done >= eventWakeAt) wakeWaiters();
}

void Pacing::callerDone() {
    {
        std::lock_guard<std::mutex> lock(parkMutex);
        // Changed under parkMutex because parkAll() tests it there; otherwise its wake-up could
        // slip in between the test and the sleep.
        ++callersFinished;
    }
    parkCv.notify_all();
    wakeWaiters();
}

void Pacing::wakeWaiters() {
    // Taking the lock keeps the notification from falling between a waiter's test and its sleep.
    std::lock_guard<std::mutex> lock(progressMutex);
    progressCv.notify_all();
}

bool Pacing::waitForCalls(Waiter waiter, uint64_t count) {
    std::atomic<uint64_t>& wakeAt = waiter == Waiter::Fault ? faultWakeAt : eventWakeAt;
    // The fault thread runs the checkpoints itself.
    const bool parkable = waiter == Waiter::Event;
    std::unique_lock<std::mutex> lock(progressMutex);
    wakeAt = count;
    // The test can take parkMutex while progressMutex is held. A change to stop does not wake it
    // by itself; wakeWaiters() has to follow.
    progressCv.wait(lock, [&] {
        return callsFinished >= count || callersFinished >= callers || stop ||
               (parkable && parkRequested());
    });
    wakeAt = UINT64_MAX;
    return callsFinished >= count;
}

bool Pacing::parkRequested() {
    std::lock_guard<std::mutex> lock(parkMutex);
    return parkAsked;
}

void Pacing::parkPoint(ThreadState& me) {
    std::unique_lock<std::mutex> lock(parkMutex);
    if (!parkAsked) return;
    me.state = "parked at a checkpoint";
    ++parked;
    parkCv.notify_all();
    parkCv.wait(lock, [&] { return !parkAsked; });
    --parked;
}

void Pacing::parkAll() {
    std::unique_lock<std::mutex> lock(parkMutex);
    parkAsked = true;
    // Released first because wakeWaiters() takes progressMutex, which an event thread may hold
    // while it asks for parkMutex: keeping both would deadlock.
    lock.unlock();
    wakeWaiters();
    // With 4 callers the sum must reach 5: one finished caller, three parked and the parked event
    // thread will do.
    lock.lock();
    // The event thread parks too, unless it has stopped with the callers.
    parkCv.wait(lock,
                [&] { return parked + callersFinished + (eventsFinished ? 1 : 0) >= callers + 1; });
}

void Pacing::unparkAll() {
    {
        std::lock_guard<std::mutex> lock(parkMutex);
        parkAsked = false;
    }
    parkCv.notify_all();
}

void Pacing::eventsDone() {
    {
        std::lock_guard<std::mutex> lock(parkMutex);
        eventsFinished = true;
    }
    parkCv.notify_all();
}

void Pacing::gatePoint() {
    std::unique_lock<std::mutex> lock(gateMutex);
    gateCv.wait(lock, [&] { return !gate; });
}

void Pacing::withGate(const std::function<void()>& action) {
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gate = true;
    }
    // Runs without gateMutex, so callers can still reach the gate and sleep there. Calls already
    // past it carry on, and the action must not pass the gate itself, or it would wait for ever.
    action();
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gate = false;
    }
    gateCv.notify_all();
}

void Pacing::watchdog(double seconds, uint64_t seed) {
    using Clock = std::chrono::steady_clock;
    uint64_t last = 0;
    auto lastMove = Clock::now();
    std::unique_lock<std::mutex> lock(watchMutex);
    while (!allFinished) {
        watchCv.wait_for(lock, std::chrono::seconds(1));
        uint64_t now = 0;
        for (const auto& t : threads) now += t->progress;
        // One moving thread is enough to change the sum and restart the clock, so only a
        // standstill of all of them counts.
        if (now != last) {
            last = now;
            lastMove = Clock::now();
            continue;
        }
        if (std::chrono::duration<double>(Clock::now() - lastMove).count() < seconds) continue;
        std::fprintf(stderr, "vok-stress: nothing moved for %.0f s (seed %llu)\n", seconds,
                     static_cast<unsigned long long>(seed));
        for (const auto& t : threads) {
            std::fprintf(stderr, "  %-12s %s (progress %llu)\n", t->name.c_str(), t->state.load(),
                         static_cast<unsigned long long>(t->progress.load()));
        }
        std::fflush(stderr);
        std::abort();
    }
}

// finish() has to come first: woken before it, the watchdog finds the run unfinished and goes back
// to waiting.
void Pacing::wakeWatchdog() {
    std::lock_guard<std::mutex> lock(watchMutex);
    watchCv.notify_all();
}
