// The replacement usleep(): the library's half-second pauses become recorded, scaled events.
#include <host/pause.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace host::pause {

namespace {

// One mutex guards every field. The setters hold it only for an assignment, and usleep() copies
// what it needs out of here first, so no callback runs with it held.
struct State {
    std::mutex mutex;
    double scale = 0;
    Observer observer;
    uint64_t count = 0;
    // The value of count at which action fires, not a number of pauses left; read only while
    // action is set.
    uint64_t actionAt = 0;
    std::function<void()> action;
    Observer tracer;
};

// Never destroyed: the library may still pause while the program exits.
State& state() {
    static State* s = new State;
    return *s;
}

}  // namespace

void setTimeScale(double scale) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A negative or NaN scale fails the comparison and is stored as 0.
    state().scale = scale > 0 ? scale : 0;
}

double timeScale() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().scale;
}

void setObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().observer = std::move(observer);
}

void setTracer(Observer tracer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().tracer = std::move(tracer);
}

void atPause(uint64_t n, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // usleep() increments count before comparing, so after 5 pauses n = 2 fires at the 7th. A
    // target equal to the current count would be missed, hence 0 is taken as 1.
    state().actionAt = state().count + (n == 0 ? 1 : n);
    state().action = std::move(action);
}

void clearAction() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().action = nullptr;
}

uint64_t count() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().count;
}

}  // namespace host::pause

extern "C" int usleep(useconds_t micros) {
    host::pause::State& s = host::pause::state();
    host::pause::Observer observer;
    host::pause::Observer tracer;
    std::function<void()> action;
    double scale = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.count;
        observer = s.observer;
        tracer = s.tracer;
        // Emptied before it runs, so the action fires once even if it pauses itself, and it may
        // arm another with atPause().
        if (s.action && s.count == s.actionAt) action = std::exchange(s.action, nullptr);
        // Copied with the callbacks, so changes the action makes to them apply from the next
        // pause.
        scale = s.scale;
    }
    // Outside the lock: both may pause or act on the device themselves.
    if (observer) observer(micros);
    if (action) action();
    if (scale > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(micros * scale));
    }
    if (tracer) tracer(micros);
    return 0;
}
