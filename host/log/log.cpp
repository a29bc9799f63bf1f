// Host stand-in for liblog: tests the priority against the settings, formats once, hands the
// entry to capture sinks or to stderr.
#include <android/log.h>
#include <errno.h>
#include <host/log_capture.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::log {
namespace {

struct Slot {
    int id = 0;
    Sink sink;
    // Written and read only by the thread holding State::deliveryMutex.
    bool removed = false;
};

struct State {
    // Serialises delivery with removal, so a removed sink is never called afterwards.
    std::mutex deliveryMutex;
    // Guards the fields below; never held while a sink runs, so sinks may add and remove sinks.
    std::mutex registryMutex;
    std::vector<std::shared_ptr<Slot>> slots;
    int nextId = 1;
};

// Never destroyed, so logging from static destructors stays valid.
State& state() {
    static State* const instance = new State;
    return *instance;
}

// A sink that logs on every entry would otherwise feed itself forever.
constexpr int kMaxNesting = 8;

struct Pending {
    Entry entry;
    int depth = 0;
};

// Set while this thread holds deliveryMutex; a sink that logs or removes sinks must not relock it.
thread_local bool tDelivering = false;
thread_local int tDepth = 0;
thread_local std::deque<Pending> tPending;

class DeliveryScope {
  public:
    DeliveryScope() { tDelivering = true; }
    ~DeliveryScope() {
        tDelivering = false;
        tDepth = 0;
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

void writeStderr(const Entry& entry) {
    std::string line = formatThreadtime(entry);
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

void deliverOne(const Entry& entry) {
    State& s = state();
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
        std::lock_guard<std::mutex> lock(s.registryMutex);
        snapshot = s.slots;
    }
    if (snapshot.empty()) {
        writeStderr(entry);
        return;
    }
    for (const auto& slot : snapshot) {
        if (!slot->removed) slot->sink(entry);
    }
}

void deliver(Entry entry) {
    if (tDelivering) {
        if (tDepth >= kMaxNesting) {
            writeStderr(entry);
            return;
        }
        tPending.push_back(Pending{std::move(entry), tDepth + 1});
        return;
    }
    std::lock_guard<std::mutex> lock(state().deliveryMutex);
    DeliveryScope scope;
    deliverOne(entry);
    while (!tPending.empty()) {
        Pending next = std::move(tPending.front());
        tPending.pop_front();
        tDepth = next.depth;
        deliverOne(next.entry);
    }
}

std::shared_ptr<Slot> detach(State& s, int id) {
    std::lock_guard<std::mutex> lock(s.registryMutex);
    auto it = std::find_if(s.slots.begin(), s.slots.end(),
                           [id](const std::shared_ptr<Slot>& slot) { return slot->id == id; });
    if (it == s.slots.end()) return nullptr;
    std::shared_ptr<Slot> slot = std::move(*it);
    s.slots.erase(it);
    slot->removed = true;
    return slot;
}

// The device's log.tag and log.tag.TAG settings. Read on every line, so the common case (no tag
// setting) takes no lock.
struct Priorities {
    std::atomic<int> global{ANDROID_LOG_DEFAULT};
    std::atomic<bool> anyTag{false};
    std::mutex mutex;
    std::map<std::string, int, std::less<>> tags;
};

Priorities& priorities() {
    static Priorities* const instance = new Priorities;
    return *instance;
}

std::atomic<uint64_t> gFormatted{0};

// A priority at or below ANDROID_LOG_DEFAULT means no setting.
bool isSetting(int priority) {
    return priority > ANDROID_LOG_DEFAULT;
}

// The setting that applies to tag, or ANDROID_LOG_DEFAULT for none.
int settingFor(const char* tag) {
    Priorities& p = priorities();
    if (tag != nullptr && p.anyTag.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.tags.find(std::string_view(tag));
        if (it != p.tags.end()) return it->second;
    }
    return p.global.load(std::memory_order_relaxed);
}

// What liblog's own writers pass: without a setting, every priority is written.
bool loggable(int priority, const char* tag) {
    return __android_log_is_loggable(priority, tag, ANDROID_LOG_VERBOSE) != 0;
}

Entry makeEntry(int priority, const char* tag, std::string text) {
    Entry entry;
    entry.priority = priority;
    entry.tag = tag != nullptr ? tag : "";
    entry.text = std::move(text);
    entry.pid = getpid();
    entry.tid = static_cast<pid_t>(syscall(SYS_gettid));
    clock_gettime(CLOCK_REALTIME, &entry.time);
    return entry;
}

}  // namespace

int addSink(Sink sink) {
    if (!sink) return 0;
    State& s = state();
    auto slot = std::make_shared<Slot>();
    slot->sink = std::move(sink);
    std::lock_guard<std::mutex> lock(s.registryMutex);
    slot->id = s.nextId++;
    s.slots.push_back(slot);
    return slot->id;
}

void removeSink(int id) {
    if (id <= 0) return;
    State& s = state();
    if (tDelivering) {
        // This thread already holds deliveryMutex. The sink may be the one running now: the
        // delivery snapshot keeps it alive until it returns.
        detach(s, id);
        return;
    }
    // Destroyed last, outside both locks, so whatever the sink captured may log when it dies.
    Sink doomed;
    std::lock_guard<std::mutex> lock(s.deliveryMutex);
    if (std::shared_ptr<Slot> slot = detach(s, id)) doomed = std::move(slot->sink);
}

void setMinimumPriority(int priority) {
    priorities().global.store(isSetting(priority) ? priority : ANDROID_LOG_DEFAULT,
                              std::memory_order_relaxed);
}

void setMinimumPriority(const std::string& tag, int priority) {
    Priorities& p = priorities();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (isSetting(priority)) {
        p.tags[tag] = priority;
    } else {
        p.tags.erase(tag);
    }
    p.anyTag.store(!p.tags.empty(), std::memory_order_release);
}

void clearPrioritySettings() {
    Priorities& p = priorities();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.tags.clear();
    p.anyTag.store(false, std::memory_order_release);
    p.global.store(ANDROID_LOG_DEFAULT, std::memory_order_relaxed);
}

uint64_t formattedMessages() {
    return gFormatted.load(std::memory_order_relaxed);
}

char priorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

std::string formatBrief(const Entry& entry) {
    std::string line(1, priorityLetter(entry.priority));
    line += '/';
    line += entry.tag;
    line += ": ";
    line += entry.text;
    return line;
}

std::string formatThreadtime(const Entry& entry) {
    tm local{};
    const time_t seconds = entry.time.tv_sec;
    localtime_r(&seconds, &local);
    char prefix[128];
    snprintf(prefix, sizeof(prefix), "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c ", local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<long>(entry.time.tv_nsec / 1000000), static_cast<int>(entry.pid),
             static_cast<int>(entry.tid), priorityLetter(entry.priority));
    std::string line = prefix;
    line += entry.tag;
    line += ": ";
    line += entry.text;
    return line;
}

}  // namespace host::log

// Returns 1 on success, as bytes written mean nothing here; -EINVAL for a null text.
int __android_log_write(int prio, const char* tag, const char* text) {
    if (!host::log::loggable(prio, tag)) return -EPERM;
    if (text == nullptr) return -EINVAL;
    std::string kept(text, strnlen(text, host::log::kMaxMessageBytes));
    host::log::deliver(host::log::makeEntry(prio, tag, std::move(kept)));
    return 1;
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int result = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    // Before any formatting: a filtered line costs only this test.
    if (!host::log::loggable(prio, tag)) return -EPERM;
    if (fmt == nullptr) return -EINVAL;
    // Formatted once, straight into the truncated size logd would keep.
    char buffer[host::log::kMaxMessageBytes + 1];
    errno = 0;
    const int length = vsnprintf(buffer, sizeof(buffer), fmt, ap);
    if (length < 0) return errno != 0 ? -errno : -EINVAL;
    host::log::gFormatted.fetch_add(1, std::memory_order_relaxed);
    const size_t kept = std::min(static_cast<size_t>(length), host::log::kMaxMessageBytes);
    host::log::deliver(host::log::makeEntry(prio, tag, std::string(buffer, kept)));
    return 1;
}

int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    const int setting = host::log::settingFor(tag);
    return prio >= (host::log::isSetting(setting) ? setting : default_prio) ? 1 : 0;
}
