// How the threads of a run wait for one another. The fault and event threads wait for calls
// rather than for time: a caller wakes them once the count they wait for is reached. A
// checkpoint parks the callers and the event thread between their calls. While the fault
// thread runs an action that waits until idle, a gate holds new calls back, since steady
// calls could otherwise put it off for ever. A watchdog aborts the run when no thread moves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Per-thread progress, for the watchdog.
struct ThreadState {
    std::string name;
    std::atomic<const char*> state{"starting"};
    std::atomic<uint64_t> progress{0};
};

class Pacing {
  public:
    // The callers, then the fault, event and checkpoint states.
    explicit Pacing(unsigned callers);

    ThreadState& caller(unsigned index) { return *mThreads[index]; }
    ThreadState& fault() { return *mThreads[mCallers]; }
    ThreadState& event() { return *mThreads[mCallers + 1]; }
    ThreadState& checkpoint() { return *mThreads[mCallers + 2]; }

    // A caller made one more call, or has made its last.
    void callDone();
    void callerDone();
    uint64_t callsDone() const { return mCallsDone; }
    bool callersDone() const { return mCallersDone >= mCallers; }

    // The run ends early: callers make no more calls and waits for calls return.
    void requestStop() { mStop = true; }
    bool stopRequested() const { return mStop; }
    void wakeWaiters();

    // Until count calls are done, the callers are done or the run stops; for the event
    // thread also until a checkpoint asks it to park. True when the calls are done.
    enum class Waiter { Fault, Event };
    bool waitForCalls(Waiter waiter, uint64_t count);

    // Callers and the event thread stop here, between calls, while a checkpoint runs.
    void parkPoint(ThreadState& me);
    // The checkpoint's side: returns once every caller and the event thread is parked or done.
    void parkAll();
    void unparkAll();
    // The event thread has stopped with the callers and parks no more.
    void eventsDone();

    // New calls wait here while the fault thread runs action.
    void gatePoint();
    void withGate(const std::function<void()>& action);

    // Checks every second until finish() and wakeWatchdog(); prints every thread's state and
    // aborts when no thread moved for seconds.
    void watchdog(double seconds, uint64_t seed);
    void finish() { mFinished = true; }
    bool finished() const { return mFinished; }
    void wakeWatchdog();

  private:
    bool parkRequested();

    const unsigned mCallers;
    std::vector<std::unique_ptr<ThreadState>> mThreads;

    std::atomic<uint64_t> mCallsDone{0};
    std::atomic<unsigned> mCallersDone{0};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFinished{false};

    std::mutex mProgressMutex;
    std::condition_variable mProgressCv;
    std::atomic<uint64_t> mFaultWakeAt{UINT64_MAX};
    std::atomic<uint64_t> mEventWakeAt{UINT64_MAX};

    std::mutex mParkMutex;
    std::condition_variable mParkCv;
    bool mParkRequested = false;
    unsigned mParked = 0;
    bool mEventsDone = false;  // guarded by mParkMutex

    std::mutex mGateMutex;
    std::condition_variable mGateCv;
    bool mGate = false;

    std::mutex mWatchMutex;
    std::condition_variable mWatchCv;
};
