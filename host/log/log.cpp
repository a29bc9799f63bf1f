// Host stand-in for liblog: tests the priority against the settings, formats once, hands the
// entry to capture sinks or to stderr. A line costs no system call but the write to stderr
// and, once a thread's buffers have grown, no allocation.
#include <android/log.h>
#include <errno.h>
#include <host/log_capture.h>
#include <pthread.h>
#include <stdarg.h>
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

// Longest threadtime prefix: "MM-DD HH:MM:SS.mmm PID TID P " with ten-digit ids.
constexpr size_t kPrefixBytes = 64;

// Writes n right-aligned in width (wider when it needs more digits); returns the end.
char* putNumber(char* out, unsigned long n, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = count; i < width; ++i) *out++ = ' ';
    while (count > 0) *out++ = digits[--count];
    return out;
}

char* putTwoDigits(char* out, int n) {
    *out++ = static_cast<char>('0' + n / 10 % 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

// The local date and time of a second, "MM-DD HH:MM:SS", kept per thread: localtime_r runs
// once a second rather than once a line.
struct SecondCache {
    bool valid = false;
    time_t second = 0;
    char text[14];
};
thread_local SecondCache tSecond;

// Writes the threadtime prefix of entry to out (kPrefixBytes at least); returns its length.
size_t formatPrefix(const Entry& entry, char* out) {
    SecondCache& cache = tSecond;
    if (!cache.valid || cache.second != entry.time.tv_sec) {
        tm local{};
        const time_t seconds = entry.time.tv_sec;
        localtime_r(&seconds, &local);
        char* p = cache.text;
        p = putTwoDigits(p, local.tm_mon + 1);
        *p++ = '-';
        p = putTwoDigits(p, local.tm_mday);
        *p++ = ' ';
        p = putTwoDigits(p, local.tm_hour);
        *p++ = ':';
        p = putTwoDigits(p, local.tm_min);
        *p++ = ':';
        putTwoDigits(p, local.tm_sec);
        cache.second = seconds;
        cache.valid = true;
    }
    char* p = out;
    memcpy(p, cache.text, sizeof(cache.text));
    p += sizeof(cache.text);
    *p++ = '.';
    const long millis = entry.time.tv_nsec / 1000000;
    *p++ = static_cast<char>('0' + millis / 100 % 10);
    *p++ = static_cast<char>('0' + millis / 10 % 10);
    *p++ = static_cast<char>('0' + millis % 10);
    *p++ = ' ';
    p = putNumber(p, static_cast<unsigned long>(static_cast<unsigned int>(entry.pid)), 5);
    *p++ = ' ';
    p = putNumber(p, static_cast<unsigned long>(static_cast<unsigned int>(entry.tid)), 5);
    *p++ = ' ';
    *p++ = priorityLetter(entry.priority);
    *p++ = ' ';
    return static_cast<size_t>(p - out);
}

// One write for the whole line; a line too long for the stack buffer goes in three.
void writeStderr(const Entry& entry) {
    char line[kPrefixBytes + 256];
    size_t length = formatPrefix(entry, line);
    const size_t rest = entry.tag.size() + 2 + entry.text.size() + 1;
    if (length + rest <= sizeof(line)) {
        memcpy(line + length, entry.tag.data(), entry.tag.size());
        length += entry.tag.size();
        line[length++] = ':';
        line[length++] = ' ';
        memcpy(line + length, entry.text.data(), entry.text.size());
        length += entry.text.size();
        line[length++] = '\n';
        fwrite(line, 1, length, stderr);
        return;
    }
    flockfile(stderr);
    fwrite_unlocked(line, 1, length, stderr);
    fwrite_unlocked(entry.tag.data(), 1, entry.tag.size(), stderr);
    fwrite_unlocked(": ", 1, 2, stderr);
    fwrite_unlocked(entry.text.data(), 1, entry.text.size(), stderr);
    fwrite_unlocked("\n", 1, 1, stderr);
    funlockfile(stderr);
}

// The sinks of the entry being delivered. Only one delivery runs at a time and it never
// nests, so one vector per thread serves every line without allocating.
thread_local std::vector<std::shared_ptr<Slot>> tSnapshot;

void deliverOne(const Entry& entry) {
    State& s = state();
    std::vector<std::shared_ptr<Slot>>& snapshot = tSnapshot;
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
    // Now, so a removed sink still dies when its last delivery ends.
    snapshot.clear();
}

void deliver(const Entry& entry) {
    if (tDelivering) {
        if (tDepth >= kMaxNesting) {
            writeStderr(entry);
            return;
        }
        tPending.push_back(Pending{entry, tDepth + 1});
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
// setting) takes no lock; the two atomics are initialised at load time and read without a guard.
std::atomic<int> gGlobalPriority{ANDROID_LOG_DEFAULT};
std::atomic<bool> gAnyTag{false};

struct TagPriorities {
    std::mutex mutex;
    std::map<std::string, int, std::less<>> tags;
};

TagPriorities& tagPriorities() {
    static TagPriorities* const instance = new TagPriorities;
    return *instance;
}

std::atomic<uint64_t> gFormatted{0};

// A priority at or below ANDROID_LOG_DEFAULT means no setting.
bool isSetting(int priority) {
    return priority > ANDROID_LOG_DEFAULT;
}

// The setting that applies to tag, or ANDROID_LOG_DEFAULT for none.
int settingFor(const char* tag) {
    if (tag != nullptr && gAnyTag.load(std::memory_order_acquire)) {
        TagPriorities& p = tagPriorities();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.tags.find(std::string_view(tag));
        if (it != p.tags.end()) return it->second;
    }
    return gGlobalPriority.load(std::memory_order_relaxed);
}

int isLoggable(int priority, const char* tag, int defaultPriority) {
    const int setting = settingFor(tag);
    return priority >= (isSetting(setting) ? setting : defaultPriority) ? 1 : 0;
}

// What liblog's own writers pass: without a setting, every priority is written. Without any tag
// setting the answer needs no call, so a filtered line costs a few instructions.
inline bool loggable(int priority, const char* tag) {
    if (!gAnyTag.load(std::memory_order_acquire)) {
        const int global = gGlobalPriority.load(std::memory_order_relaxed);
        return priority >= (isSetting(global) ? global : ANDROID_LOG_VERBOSE);
    }
    return isLoggable(priority, tag, ANDROID_LOG_VERBOSE) != 0;
}

// Bounded output of formatSimple: keeps the first capacity bytes, as vsnprintf would.
class Output {
  public:
    Output(char* out, size_t capacity) : mOut(out), mCapacity(capacity) {}
    void put(const char* text, size_t n) {
        const size_t room = mCapacity - mLength;
        if (n > room) n = room;
        memcpy(mOut + mLength, text, n);
        mLength += n;
    }
    void put(char c) {
        if (mLength < mCapacity) mOut[mLength++] = c;
    }
    void putUnsigned(unsigned long long n) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0) put(digits[--count]);
    }
    void putSigned(long long n) {
        if (n < 0) {
            put('-');
            // Negated in unsigned arithmetic, so the most negative value is right too.
            putUnsigned(0ULL - static_cast<unsigned long long>(n));
        } else {
            putUnsigned(static_cast<unsigned long long>(n));
        }
    }
    size_t length() const { return mLength; }

  private:
    char* mOut;
    size_t mCapacity;
    size_t mLength = 0;
};

// The library's lines use only %s, %d, %i, %u (with l or ll) and %%: those are formatted here
// without stdio, to the same bytes. Any other conversion, flag, width or precision returns
// false, and the caller formats the line with vsnprintf from the start.
bool formatSimple(char* out, size_t capacity, const char* fmt, va_list* ap, size_t* length) {
    Output o(out, capacity);
    for (const char* p = fmt; *p != '\0';) {
        const char* next = strchr(p, '%');
        if (next == nullptr) {
            o.put(p, strlen(p));
            break;
        }
        o.put(p, static_cast<size_t>(next - p));
        p = next + 1;
        int longs = 0;
        while (*p == 'l' && longs < 2) {
            ++longs;
            ++p;
        }
        switch (*p) {
            case '%':
                if (longs != 0) return false;
                o.put('%');
                break;
            case 's': {
                if (longs != 0) return false;
                const char* text = va_arg(*ap, const char*);
                if (text == nullptr) text = "(null)";
                o.put(text, strlen(text));
                break;
            }
            case 'd':
            case 'i':
                if (longs == 0) o.putSigned(va_arg(*ap, int));
                if (longs == 1) o.putSigned(va_arg(*ap, long));
                if (longs == 2) o.putSigned(va_arg(*ap, long long));
                break;
            case 'u':
                if (longs == 0) o.putUnsigned(va_arg(*ap, unsigned int));
                if (longs == 1) o.putUnsigned(va_arg(*ap, unsigned long));
                if (longs == 2) o.putUnsigned(va_arg(*ap, unsigned long long));
                break;
            default:
                return false;
        }
        ++p;
    }
    *length = o.length();
    out[*length] = '\0';
    return true;
}

// Bumped in a forked child, whose pid differs and whose one thread has a new tid.
std::atomic<unsigned> gForks{0};

void onFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// The pid and tid of this thread, asked of the kernel once per thread (and after a fork).
struct Ids {
    bool valid = false;
    unsigned forks = 0;
    pid_t pid = 0;
    pid_t tid = 0;
};
thread_local Ids tIds;

const Ids& ids() {
    static const bool registered = [] { return pthread_atfork(nullptr, nullptr, onFork) == 0; }();
    (void)registered;
    Ids& own = tIds;
    const unsigned forks = gForks.load(std::memory_order_relaxed);
    if (!own.valid || own.forks != forks) {
        own.pid = getpid();
        own.tid = static_cast<pid_t>(syscall(SYS_gettid));
        own.forks = forks;
        own.valid = true;
    }
    return own;
}

// The entry a thread fills for each of its lines: its strings keep their capacity. A sink that
// logs gets an entry of its own, since the one being delivered is still in use; so does a
// thread at its very end, after its thread-local objects are gone.
thread_local bool tEntryGone = false;
struct EntrySlot {
    Entry entry;
    ~EntrySlot() { tEntryGone = true; }
};
thread_local EntrySlot tEntry;

// Fills entry and delivers it; text is length bytes, not terminated.
void logLine(int priority, const char* tag, const char* text, size_t length) {
    Entry own;
    Entry& entry = tDelivering || tEntryGone ? own : tEntry.entry;
    entry.priority = priority;
    if (tag != nullptr) {
        entry.tag.assign(tag);
    } else {
        entry.tag.clear();
    }
    entry.text.assign(text, length);
    const Ids& mine = ids();
    entry.pid = mine.pid;
    entry.tid = mine.tid;
    clock_gettime(CLOCK_REALTIME, &entry.time);
    deliver(entry);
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
    gGlobalPriority.store(isSetting(priority) ? priority : ANDROID_LOG_DEFAULT,
                          std::memory_order_relaxed);
}

void setMinimumPriority(const std::string& tag, int priority) {
    TagPriorities& p = tagPriorities();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (isSetting(priority)) {
        p.tags[tag] = priority;
    } else {
        p.tags.erase(tag);
    }
    gAnyTag.store(!p.tags.empty(), std::memory_order_release);
}

void clearPrioritySettings() {
    TagPriorities& p = tagPriorities();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.tags.clear();
    gAnyTag.store(false, std::memory_order_release);
    gGlobalPriority.store(ANDROID_LOG_DEFAULT, std::memory_order_relaxed);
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
    char prefix[kPrefixBytes];
    const size_t length = formatPrefix(entry, prefix);
    std::string line;
    line.reserve(length + entry.tag.size() + 2 + entry.text.size());
    line.append(prefix, length);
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
    host::log::logLine(prio, tag, text, strnlen(text, host::log::kMaxMessageBytes));
    return 1;
}

namespace host::log {
namespace {

// A line already found loggable: formatted and written.
int printLoggable(int prio, const char* tag, const char* fmt, va_list ap) {
    if (fmt == nullptr) return -EINVAL;
    // Formatted once, straight into the truncated size logd would keep.
    char buffer[host::log::kMaxMessageBytes + 1];
    size_t kept = 0;
    va_list simple;
    va_copy(simple, ap);
    const bool done =
            host::log::formatSimple(buffer, host::log::kMaxMessageBytes, fmt, &simple, &kept);
    va_end(simple);
    if (!done) {
        errno = 0;
        const int length = vsnprintf(buffer, sizeof(buffer), fmt, ap);
        if (length < 0) return errno != 0 ? -errno : -EINVAL;
        kept = std::min(static_cast<size_t>(length), host::log::kMaxMessageBytes);
    }
    host::log::gFormatted.fetch_add(1, std::memory_order_relaxed);
    host::log::logLine(prio, tag, buffer, kept);
    return 1;
}

}  // namespace
}  // namespace host::log

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // A filtered line returns before the arguments are even started; a kept one is tested once.
    if (!host::log::loggable(prio, tag)) return -EPERM;
    va_list ap;
    va_start(ap, fmt);
    const int result = host::log::printLoggable(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    // Before any formatting: a filtered line costs only this test.
    if (!host::log::loggable(prio, tag)) return -EPERM;
    return host::log::printLoggable(prio, tag, fmt, ap);
}

int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    return host::log::isLoggable(prio, tag, default_prio);
}
