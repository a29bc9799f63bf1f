// Shared by the device and its fake services: the capture, the callback numbering and the
// settings that outlive a service instance. Fakes may outlive the device (a client can keep a
// dead service's binder), so they reach it only through this, which the device disconnects.
#pragma once

#include <android/binder_ibinder.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/log_capture.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace host::device::internal {

// The capture's log text: one block that lines are appended to and that clear() keeps, so a
// line costs two copies and, once the block has grown, no allocation.
class TextBuffer {
  public:
    explicit TextBuffer(size_t capacity)
        : bytes(std::make_unique<char[]>(capacity)), allocated(capacity) {}
    // Appends first then second; returns where first starts.
    size_t append(std::string_view first, std::string_view second) {
        const size_t offset = used;
        const size_t need = first.size() + second.size();
        if (allocated - used < need) grow(need);
        char* out = bytes.get() + used;
        if (!first.empty()) memcpy(out, first.data(), first.size());
        if (!second.empty()) memcpy(out + first.size(), second.data(), second.size());
        used += need;
        return offset;
    }
    std::string_view view(size_t offset, size_t length) const {
        return std::string_view(bytes.get() + offset, length);
    }
    void clear() { used = 0; }
    size_t capacity() const { return allocated; }

  private:
    void grow(size_t need) {
        const size_t capacity = std::max(allocated * 2, used + need);
        auto data = std::make_unique<char[]>(capacity);
        if (used > 0) memcpy(data.get(), bytes.get(), used);
        bytes = std::move(data);
        allocated = capacity;
    }

    std::unique_ptr<char[]> bytes;
    size_t used = 0;
    size_t allocated;
};

class Hub {
  public:
    Hub();
    ~Hub();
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
        host::log::SavedEntry log;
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

    // The druvo settings back to their defaults, no kill trap armed, and the callback
    // numbering from L1 again.
    void resetSettings();

    // Kill traps of Device::killOn, by service and operation, each with its hold flag.
    void armKillTrap(Service service, const std::string& operation, bool hold);
    // Disarms and returns the trap for the call, if one is armed.
    std::optional<bool> takeKillTrap(Service service, const std::string& operation);

  private:
    // A captured event: a log line's strings sit in its shard's text, appended in place.
    struct Stored {
        uint64_t sequence = 0;
        Event::Kind kind = Event::Kind::Log;
        int priority = 0;
        pid_t pid = 0;
        pid_t tid = 0;
        timespec time{};
        size_t tagOffset = 0;
        size_t tagLength = 0;
        size_t textLength = 0;  // follows the tag
        std::shared_ptr<const Event::Other> other;
    };
    // The events one thread captured. Each thread appends to its own, so the library's thread
    // and a service's thread taking turns in a call do not pass one lock and one tail between
    // their caches; one counter orders the events of all threads.
    struct Shard {
        std::mutex mutex;
        std::thread::id owner;
        // The shard's capture is the first count events; the rest are slots for reuse.
        std::vector<Stored> events;
        size_t count = 0;
        TextBuffer text{kFirstText};
    };
    // Room a shard starts with, and the most it keeps at a clear: a burst's room goes back
    // to the allocator, so threads that each wrote one burst do not each hold its memory.
    static constexpr size_t kFirstText = 4096;
    static constexpr size_t kKeptEvents = 4096;
    static constexpr size_t kKeptText = 256 * 1024;
    static inline const std::vector<int32_t> kDefaultDruvoTypes{1, 2, 3};
    static constexpr int64_t kDefaultDruvoHandle = 1;

    void add(Event::Kind kind, std::shared_ptr<const Event::Other> other);
    // The calling thread's shard, made on its first event; null once the thread is ending.
    Shard* shard();
    // With shardsMutex held: the calling thread's shard, made if it has none.
    std::shared_ptr<Shard> findShard();
    // With the shard's lock held: the next slot, numbered.
    Stored& append(Shard& shard);
    // Captures one event. While an observer is set, under mutex, so that it sees events in
    // capture order.
    template <typename Fill>
    void capture(Fill&& fill);

    const uint64_t id;
    std::atomic<bool> connected{true};
    std::atomic<bool> observed{false};
    std::atomic<uint64_t> sequence{0};
    mutable std::mutex shardsMutex;
    // Shared with the thread that writes each one, so that clear() can drop those of threads
    // that have ended.
    std::vector<std::shared_ptr<Shard>> shards;

    mutable std::mutex mutex;
    Observer* attached = nullptr;
    std::optional<std::vector<int32_t>> druvoTypes = kDefaultDruvoTypes;
    int64_t druvoFirstHandle = kDefaultDruvoHandle;
    std::map<std::pair<Service, std::string>, bool> killTraps;

    // Callback numbers by host::binder::objectId, which is never reused.
    std::map<uint64_t, int> numbers;
    int lastNumber = 0;
};

}  // namespace host::device::internal
