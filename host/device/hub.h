// Shared by the device and its fake services: the capture, the callback numbering and the
// settings that outlive a service instance. Fakes may outlive the device (a client can keep a
// dead service's binder), so they reach it only through this, which the device disconnects.
#pragma once

#include <android/binder_ibinder.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/log_capture.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::device::internal {

class Hub {
  public:
    // Room for a long run, so that appending seldom moves the events already captured.
    Hub() { mEvents.reserve(4096); }
    ~Hub() = default;
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    void recordLog(const host::log::Entry& entry);
    void recordCall(ServiceCall call);
    void recordCallable(const std::string& name, const std::string& args);
    void recordPause(useconds_t micros);
    void recordTrace(const host::binder::TraceCall& call);
    void setObserver(Observer* observer);
    // From now on nothing is captured or observed.
    void disconnect();

    struct Event {
        enum class Kind { Log, Call, Callable, Pause, Trace };
        // Every kind but a log line; never changed once captured, so copies of an event share it.
        struct Other {
            ServiceCall call;
            std::string name;  // Callable
            std::string args;  // Callable
            useconds_t micros = 0;
            host::binder::TraceCall trace;
        };
        Kind kind = Kind::Log;
        host::log::Entry log;
        // Apart from the log line, so that a run of log lines keeps a small capture.
        std::shared_ptr<const Other> other;
        const ServiceCall& call() const { return other->call; }
        const std::string& name() const { return other->name; }
        const std::string& args() const { return other->args; }
        useconds_t micros() const { return other->micros; }
        const host::binder::TraceCall& trace() const { return other->trace; }
        std::string line() const;
    };
    std::vector<Event> events() const;
    void clear();

    // "L<n>" for a callback binder a service received, "null" for none.
    std::string callbackName(const AIBinder* callback);

    std::optional<std::vector<int32_t>> druvoCapabilities() const;
    void setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes);
    int64_t druvoHandleStart() const;
    void setDruvoHandleStart(int64_t start);

    // Kill traps of Device::killOn, by service and operation, each with its hold flag.
    void armKillTrap(Service service, const std::string& operation, bool hold);
    // Disarms and returns the trap for the call, if one is armed.
    std::optional<bool> takeKillTrap(Service service, const std::string& operation);

  private:
    void add(Event event);

    mutable std::mutex mMutex;
    bool mConnected = true;
    Observer* mObserver = nullptr;
    // The capture is the first mCount events; the rest are slots for reuse.
    std::vector<Event> mEvents;
    size_t mCount = 0;
    std::optional<std::vector<int32_t>> mDruvoCapabilities = std::vector<int32_t>{1, 2, 3};
    int64_t mDruvoHandleStart = 1;
    std::map<std::pair<Service, std::string>, bool> mKillTraps;

    // Callback numbers by host::binder::objectId, which is never reused.
    std::map<uint64_t, int> mNumbers;
    int mLastNumber = 0;
};

}  // namespace host::device::internal
