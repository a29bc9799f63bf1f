#include "hub.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

namespace host::device::internal {

std::string Hub::Event::line() const {
    switch (kind) {
        case Kind::Log:
            return host::log::formatBrief(log.view());
        case Kind::Call:
            return call().line();
        case Kind::Callable:
            return formatCallable(name(), args());
        case Kind::Pause:
            return "pause " + std::to_string(micros());
        case Kind::Trace:
            return formatTrace(trace());
    }
    return "";
}

namespace {

// Hubs by number, so that a thread's cached shard is never taken for another hub's.
std::atomic<uint64_t> gHubs{0};

// The shard a thread last wrote, kept until the thread ends or writes to another hub.
struct ShardCache {
    uint64_t hub = 0;
    std::shared_ptr<void> shard;
};

// Both trivially destructible: the cache is freed by a thread-specific key's destructor instead
// of a thread_local one, because registering a thread_local destructor takes the dynamic
// loader's lock, which dlclose holds while the library's destructors wait for a binder thread
// (a death delivered during the unload logs on one). Key destructors also run after the
// thread's thread_local ones, whose lines are still captured through the cache.
thread_local ShardCache* tShard = nullptr;
// Set once the cache is gone: events after that are captured without it.
thread_local bool tShardGone = false;

pthread_key_t shardKey() {
    static const pthread_key_t key = [] {
        pthread_key_t created;
        pthread_key_create(&created, [](void* cache) {
            delete static_cast<ShardCache*>(cache);
            tShard = nullptr;
            tShardGone = true;
        });
        return created;
    }();
    return key;
}

}  // namespace

Hub::Hub() : id(gHubs.fetch_add(1, std::memory_order_relaxed) + 1) {}

Hub::~Hub() = default;

std::shared_ptr<Hub::Shard> Hub::findShard() {
    const std::thread::id self = std::this_thread::get_id();
    // A thread that went back and forth between hubs finds its shard again.
    for (const auto& shard : shards) {
        if (shard->owner == self) return shard;
    }
    auto mine = std::make_shared<Shard>();
    mine->owner = self;
    shards.push_back(mine);
    return mine;
}

Hub::Shard* Hub::shard() {
    if (tShardGone) return nullptr;
    ShardCache* cache = tShard;
    if (cache == nullptr) {
        cache = new ShardCache;
        tShard = cache;
        pthread_setspecific(shardKey(), cache);
    }
    if (cache->hub == id) return static_cast<Shard*>(cache->shard.get());
    std::lock_guard<std::mutex> lock(shardsMutex);
    std::shared_ptr<Shard> mine = findShard();
    cache->hub = id;
    cache->shard = mine;
    return mine.get();
}

Hub::Stored& Hub::append(Shard& shard) {
    Stored& stored = shard.count < shard.events.size() ? shard.events[shard.count]
                                                       : shard.events.emplace_back();
    ++shard.count;
    // Events one thread causes after another's get a higher number: the counter's order
    // follows every handover between threads.
    stored.sequence = sequence.fetch_add(1, std::memory_order_relaxed);
    return stored;
}

template <typename Fill>
void Hub::capture(Fill&& fill) {
    if (!connected.load(std::memory_order_acquire)) return;
    auto write = [&](Shard& shard, Observer* observer) {
        std::lock_guard<std::mutex> shardLock(shard.mutex);
        fill(shard, append(shard), observer);
    };
    Shard* mine = shard();
    if (mine == nullptr) {
        // The thread is ending: the shard list's lock keeps clear() from dropping the shard
        // while it is written.
        std::lock_guard<std::mutex> lock(mutex);
        std::lock_guard<std::mutex> shardsLock(shardsMutex);
        write(*findShard(), attached);
        return;
    }
    if (observed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!connected.load(std::memory_order_relaxed)) return;
        if (attached != nullptr) {
            write(*mine, attached);
            return;
        }
    }
    write(*mine, nullptr);
}

void Hub::add(Event::Kind kind, std::shared_ptr<const Event::Other> other) {
    capture([&](Shard&, Stored& stored, Observer* observer) {
        if (observer != nullptr) {
            switch (kind) {
                case Event::Kind::Log:
                    break;
                case Event::Kind::Call:
                    observer->onServiceCall(other->call);
                    break;
                case Event::Kind::Callable:
                    observer->onCallable(other->name, other->args);
                    break;
                case Event::Kind::Pause:
                    observer->onPause(other->micros);
                    break;
                case Event::Kind::Trace:
                    observer->onTrace(other->trace);
                    break;
            }
        }
        stored.kind = kind;
        stored.other = std::move(other);
    });
}

// Every library line passes here: its strings are appended to the shard's text in place.
void Hub::recordLog(const host::log::Entry& entry) {
    capture([&](Shard& mine, Stored& stored, Observer* observer) {
        if (observer != nullptr) observer->onLog(entry);
        stored.kind = Event::Kind::Log;
        stored.priority = entry.priority;
        stored.pid = entry.pid;
        stored.tid = entry.tid;
        stored.time = entry.time;
        stored.tagOffset = mine.text.append(entry.tag, entry.text);
        stored.tagLength = entry.tag.size();
        stored.textLength = entry.text.size();
        stored.other.reset();
    });
}

void Hub::recordCall(ServiceCall call) {
    add(Event::Kind::Call,
        std::make_shared<const Event::Other>(Event::Other{std::move(call), {}, {}, 0, {}}));
}

void Hub::recordCallable(const std::string& name, const std::string& args) {
    add(Event::Kind::Callable,
        std::make_shared<const Event::Other>(Event::Other{{}, name, args, 0, {}}));
}

void Hub::recordPause(useconds_t micros) {
    add(Event::Kind::Pause,
        std::make_shared<const Event::Other>(Event::Other{{}, {}, {}, micros, {}}));
}

void Hub::recordTrace(const host::binder::TraceCall& call) {
    add(Event::Kind::Trace,
        std::make_shared<const Event::Other>(Event::Other{{}, {}, {}, 0, call}));
}

void Hub::setObserver(Observer* observer) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!connected.load(std::memory_order_relaxed)) return;
    attached = observer;
    observed.store(observer != nullptr, std::memory_order_release);
}

void Hub::disconnect() {
    std::lock_guard<std::mutex> lock(mutex);
    connected.store(false, std::memory_order_release);
    attached = nullptr;
    observed.store(false, std::memory_order_release);
}

// Every shard's events, merged in capture order. An event racing with this may be missing
// while a later one from another thread is there; a settled capture is always whole.
std::vector<Hub::Event> Hub::events() const {
    std::vector<std::pair<uint64_t, Event>> numbered;
    {
        std::lock_guard<std::mutex> lock(shardsMutex);
        for (const auto& shard : shards) {
            std::lock_guard<std::mutex> shardLock(shard->mutex);
            for (size_t i = 0; i < shard->count; ++i) {
                const Stored& stored = shard->events[i];
                Event event;
                event.kind = stored.kind;
                event.other = stored.other;
                if (stored.kind == Event::Kind::Log) {
                    event.log.priority = stored.priority;
                    event.log.pid = stored.pid;
                    event.log.tid = stored.tid;
                    event.log.time = stored.time;
                    event.log.tag = shard->text.view(stored.tagOffset, stored.tagLength);
                    event.log.text = shard->text.view(stored.tagOffset + stored.tagLength,
                                                      stored.textLength);
                }
                numbered.emplace_back(stored.sequence, std::move(event));
            }
        }
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Event> out;
    out.reserve(numbered.size());
    for (auto& [sequence, event] : numbered) out.push_back(std::move(event));
    return out;
}

void Hub::clear() {
    std::lock_guard<std::mutex> lock(shardsMutex);
    // A shard that only the hub holds belongs to a thread that has ended (or moved on to
    // another hub): it goes, so that a long run of short-lived threads keeps few.
    shards.erase(std::remove_if(shards.begin(), shards.end(),
                                [](const std::shared_ptr<Shard>& shard) {
                                    return shard.use_count() == 1;
                                }),
                 shards.end());
    for (const auto& shard : shards) {
        std::lock_guard<std::mutex> shardLock(shard->mutex);
        // The slots and the text's room stay, to be written over by the next events, up to
        // what a usual run between clears needs.
        shard->count = 0;
        shard->text.clear();
        if (shard->events.size() > kKeptEvents) std::vector<Stored>().swap(shard->events);
        if (shard->text.capacity() > kKeptText) shard->text = TextBuffer(kFirstText);
    }
}

std::string Hub::callbackName(const AIBinder* callback) {
    if (callback == nullptr) return "null";
    // A proxy exists per process; the object behind it is the same for every service.
    uint64_t id = host::binder::objectId(callback);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = numbers.find(id);
    if (it == numbers.end()) it = numbers.emplace(id, ++lastNumber).first;
    return "L" + std::to_string(it->second);
}

std::optional<std::vector<int32_t>> Hub::druvoCapabilities() const {
    std::lock_guard<std::mutex> lock(mutex);
    return druvoTypes;
}

void Hub::setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) {
    std::lock_guard<std::mutex> lock(mutex);
    druvoTypes = std::move(clientTypes);
}

int64_t Hub::druvoHandleStart() const {
    std::lock_guard<std::mutex> lock(mutex);
    return druvoFirstHandle;
}

void Hub::setDruvoHandleStart(int64_t start) {
    std::lock_guard<std::mutex> lock(mutex);
    druvoFirstHandle = start;
}

void Hub::resetSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    druvoTypes = kDefaultDruvoTypes;
    druvoFirstHandle = kDefaultDruvoHandle;
    killTraps.clear();
    // Object ids are never reused, so a binder seen before gets a new number when seen again.
    numbers.clear();
    lastNumber = 0;
}

void Hub::armKillTrap(Service service, const std::string& operation, bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    killTraps[{service, operation}] = hold;
}

std::optional<bool> Hub::takeKillTrap(Service service, const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = killTraps.find({service, operation});
    if (it == killTraps.end()) return std::nullopt;
    bool hold = it->second;
    killTraps.erase(it);
    return hold;
}

}  // namespace host::device::internal
