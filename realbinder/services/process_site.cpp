/*
 * Reports the calls a service process receives over its events channel, names callbacks and runs
 * callback senders on detached threads. eventMutex allows one exchange at a time on the channel,
 * and a failed one closes it, after which later events are dropped. The other mutex guards the
 * names, the kill traps and the druvo settings, so slow channel traffic does not hold those up.
 */
#include "process_site.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace vok::realbinder {

void ProcessSite::recordCall(host::device::ServiceCall call) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (!events.valid()) return;
    // Waits for the acknowledgement: the supervisor has it before the caller has the answer.
    if (!events.call({"call", call.operation, call.args})) events.close();
}

void ProcessSite::notify(const Message& message) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (events.valid() && !events.send(message)) events.close();
}

// A live binder keeps its name: A gets L1, B gets L2, and A again L1. If A is freed and a new
// binder lands at its address, the promote fails and the newcomer becomes L3.
std::string ProcessSite::callbackName(const AIBinder* callback) {
    if (callback == nullptr) return "null";
    std::lock_guard<std::mutex> lock(mutex);
    for (const Named& named : names) {
        if (named.binder != callback) continue;
        ndk::SpAIBinder alive(AIBinder_Weak_promote(named.weak.get()));
        if (alive.get() == callback) return "L" + std::to_string(named.number);
    }
    names.push_back(
            Named{ndk::ScopedAIBinder_Weak(AIBinder_Weak_new(const_cast<AIBinder*>(callback))),
                  callback, ++lastNumber});
    return "L" + std::to_string(lastNumber);
}

std::optional<std::vector<int32_t>> ProcessSite::druvoCapabilities() const {
    std::lock_guard<std::mutex> lock(mutex);
    return capabilities;
}

int64_t ProcessSite::druvoHandleStart() const {
    std::lock_guard<std::mutex> lock(mutex);
    return handleStart;
}

std::optional<bool> ProcessSite::takeKillTrap(host::device::Service /*service*/,
                                              const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    // Erasing disarms the trap, so each arming fires once.
    if (traps.erase(operation) == 0) return std::nullopt;
    return false;
}

void ProcessSite::die(bool /*hold*/) {
    // A real death: no notification of it can be held back.
    kill(getpid(), SIGKILL);
    // Keeps this thread from returning to its caller before the signal lands.
    pause();
}

bool ProcessSite::runInProcess(std::function<void()> fn) {
    {
        // Counted before the thread exists, or a waitCallbacksSent right after could see zero and
        // return early.
        std::lock_guard<std::mutex> lock(senders->mutex);
        ++senders->running;
    }
    std::thread([fn = std::move(fn), senders = senders] {
        fn();
        std::lock_guard<std::mutex> lock(senders->mutex);
        if (--senders->running == 0) senders->done.notify_all();
    }).detach();
    return true;
}

void ProcessSite::waitCallbacksSent() {
    std::unique_lock<std::mutex> lock(senders->mutex);
    senders->done.wait(lock, [&] { return senders->running == 0; });
}

void ProcessSite::setDruvoCapabilities(std::optional<std::vector<int32_t>> types) {
    std::lock_guard<std::mutex> lock(mutex);
    capabilities = std::move(types);
}

void ProcessSite::setDruvoHandleStart(int64_t start) {
    std::lock_guard<std::mutex> lock(mutex);
    handleStart = start;
}

void ProcessSite::armKillTrap(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    traps.insert(operation);
}

}  // namespace vok::realbinder
