#include "pacing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

Pacing::Pacing(unsigned callers) : mCallers(callers) {
    for (unsigned t = 0; t < callers + 3; ++t) mThreads.push_back(std::make_unique<ThreadState>());
    for (unsigned t = 0; t < callers; ++t) mThreads[t]->name = "caller " + std::to_string(t);
    fault().name = "fault";
    event().name = "event";
    checkpoint().name = "checkpoint";
}

void Pacing::callDone() {
    uint64_t done = ++mCallsDone;
    if (done >= mFaultWakeAt || done >= mEventWakeAt) wakeWaiters();
}

void Pacing::callerDone() {
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        ++mCallersDone;
    }
    mParkCv.notify_all();
    wakeWaiters();
}

void Pacing::wakeWaiters() {
    std::lock_guard<std::mutex> lock(mProgressMutex);
    mProgressCv.notify_all();
}

bool Pacing::waitForCalls(Waiter waiter, uint64_t count) {
    std::atomic<uint64_t>& wakeAt = waiter == Waiter::Fault ? mFaultWakeAt : mEventWakeAt;
    // The fault thread runs the checkpoints itself.
    const bool parkable = waiter == Waiter::Event;
    std::unique_lock<std::mutex> lock(mProgressMutex);
    wakeAt = count;
    mProgressCv.wait(lock, [&] {
        return mCallsDone >= count || mCallersDone >= mCallers || mStop ||
               (parkable && parkRequested());
    });
    wakeAt = UINT64_MAX;
    return mCallsDone >= count;
}

bool Pacing::parkRequested() {
    std::lock_guard<std::mutex> lock(mParkMutex);
    return mParkRequested;
}

void Pacing::parkPoint(ThreadState& me) {
    std::unique_lock<std::mutex> lock(mParkMutex);
    if (!mParkRequested) return;
    me.state = "parked at a checkpoint";
    ++mParked;
    mParkCv.notify_all();
    mParkCv.wait(lock, [&] { return !mParkRequested; });
    --mParked;
}

void Pacing::parkAll() {
    std::unique_lock<std::mutex> lock(mParkMutex);
    mParkRequested = true;
    lock.unlock();
    wakeWaiters();
    lock.lock();
    // The event thread parks too, unless it has stopped with the callers.
    mParkCv.wait(lock,
                 [&] { return mParked + mCallersDone + (mEventsDone ? 1 : 0) >= mCallers + 1; });
}

void Pacing::unparkAll() {
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        mParkRequested = false;
    }
    mParkCv.notify_all();
}

void Pacing::eventsDone() {
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        mEventsDone = true;
    }
    mParkCv.notify_all();
}

void Pacing::gatePoint() {
    std::unique_lock<std::mutex> lock(mGateMutex);
    mGateCv.wait(lock, [&] { return !mGate; });
}

void Pacing::withGate(const std::function<void()>& action) {
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        mGate = true;
    }
    action();
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        mGate = false;
    }
    mGateCv.notify_all();
}

void Pacing::watchdog(double seconds, uint64_t seed) {
    using Clock = std::chrono::steady_clock;
    uint64_t last = 0;
    auto lastMove = Clock::now();
    std::unique_lock<std::mutex> lock(mWatchMutex);
    while (!mFinished) {
        mWatchCv.wait_for(lock, std::chrono::seconds(1));
        uint64_t now = 0;
        for (const auto& t : mThreads) now += t->progress;
        if (now != last) {
            last = now;
            lastMove = Clock::now();
            continue;
        }
        if (std::chrono::duration<double>(Clock::now() - lastMove).count() < seconds) continue;
        std::fprintf(stderr, "vok-stress: nothing moved for %.0f s (seed %llu)\n", seconds,
                     static_cast<unsigned long long>(seed));
        for (const auto& t : mThreads) {
            std::fprintf(stderr, "  %-12s %s (progress %llu)\n", t->name.c_str(), t->state.load(),
                         static_cast<unsigned long long>(t->progress.load()));
        }
        std::fflush(stderr);
        std::abort();
    }
}

void Pacing::wakeWatchdog() {
    std::lock_guard<std::mutex> lock(mWatchMutex);
    mWatchCv.notify_all();
}
