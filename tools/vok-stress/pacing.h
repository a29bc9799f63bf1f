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

    ThreadState& caller(unsigned index) { return *threads[index]; }
    ThreadState& fault() { return *threads[callers]; }
    ThreadState& event() { return *threads[callers + 1]; }
    ThreadState& checkpoint() { return *threads[callers + 2]; }

    // A caller made one more call, or has made its last.
    void callDone();
    void callerDone();
    uint64_t callsDone() const { return callsFinished; }
    bool callersDone() const { return callersFinished >= callers; }

    // The run ends early: callers make no more calls and waits for calls return.
    void requestStop() { stop = true; }
    bool stopRequested() const { return stop; }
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
    void finish() { allFinished = true; }
    bool finished() const { return allFinished; }
    void wakeWatchdog();

  private:
    bool parkRequested();

    const unsigned callers;
    std::vector<std::unique_ptr<ThreadState>> threads;

    std::atomic<uint64_t> callsFinished{0};
    std::atomic<unsigned> callersFinished{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> allFinished{false};

    std::mutex progressMutex;
    std::condition_variable progressCv;
    std::atomic<uint64_t> faultWakeAt{UINT64_MAX};
    std::atomic<uint64_t> eventWakeAt{UINT64_MAX};

    std::mutex parkMutex;
    std::condition_variable parkCv;
    bool parkAsked = false;
    unsigned parked = 0;
    bool eventsFinished = false;  // guarded by parkMutex

    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool gate = false;

    std::mutex watchMutex;
    std::condition_variable watchCv;
};
