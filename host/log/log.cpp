// Host stand-in for liblog: tests the priority against the settings, formats once into liblog's
// 1,024-byte buffer, cuts the text as logd keeps it, hands the entry to capture sinks or to
// stderr. A line costs no system call but the write to stderr, and no allocation: it is formatted
// on the stack and handed to the sinks in place. Like liblog, a call leaves errno as it found it.
#include <android/log.h>
#include <errno.h>
#include <host/log_capture.h>
#include <host/text.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format.h"

namespace host::log {
namespace {

using internal::formatSimple;
using internal::putNumber;
using internal::putTwoDigits;
using internal::reversedDigits;

struct Slot {
    int id = 0;
    Sink sink;
    // Marked by a removal from inside a delivery; dropped once that delivery ends.
    bool removed = false;
};

// One lock for delivery and the sink list: delivery runs one line at a time, and a removal
// waits for it, so a removed sink is never called afterwards.
struct State {
    std::mutex mutex;
    // By address, so that a sink added by a running sink leaves the running one in place.
    std::vector<std::unique_ptr<Slot>> slots;
    int nextId = 1;
    bool anyRemoved = false;
};

// Never destroyed, so logging from static destructors stays valid.
State& state() {
    static State* const instance = new State;
    return *instance;
}

// A sink that logs on every entry would otherwise feed itself forever.
constexpr int kMaxNesting = 8;

struct Pending {
    SavedEntry entry;
    int depth = 0;
};

// Everything a thread keeps between its lines, in one block that needs no constructor, so a
// line reaches it without a guard or a call. Initial-exec: the library is linked, never opened.
struct ThreadLog {
    // True while this thread holds State::mutex; a sink that logs or removes sinks must not
    // relock it.
    bool delivering;
    int depth;
    // Entries in pendingQueue(), so that a line logged outside a sink never touches the queue.
    size_t pending;
    // The pid and tid, asked of the kernel once per thread (and again after a fork).
    bool idsValid;
    unsigned forks;
    pid_t pid;
    pid_t tid;
    // The local date and time of one second, "MM-DD HH:MM:SS": localtime_r runs once a second
    // rather than once a line.
    bool secondValid;
    time_t second;
    char secondText[14];
};
thread_local ThreadLog tLog __attribute__((tls_model("initial-exec")));
// Entries logged by sinks, delivered after the current one. Out of line, so that a line logged
// outside a sink never runs the queue's thread-local set-up.
[[gnu::noinline]] std::deque<Pending>& pendingQueue() {
    static thread_local std::deque<Pending> queue;
    return queue;
}

class DeliveryScope {
  public:
    DeliveryScope() { tLog.delivering = true; }
    ~DeliveryScope() {
        tLog.delivering = false;
        tLog.depth = 0;
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Longest threadtime prefix: "MM-DD HH:MM:SS.mmm PID TID P " with ten-digit ids.
constexpr size_t kPrefixBytes = 64;

// Writes the threadtime prefix of entry to out (kPrefixBytes at least); returns its length.
size_t formatPrefix(const Entry& entry, char* out) {
    ThreadLog& cache = tLog;
    if (!cache.secondValid || cache.second != entry.time.tv_sec) {
        tm local{};
        const time_t seconds = entry.time.tv_sec;
        localtime_r(&seconds, &local);
        char* p = cache.secondText;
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
        cache.secondValid = true;
    }
    char* p = out;
    memcpy(p, cache.secondText, sizeof(cache.secondText));
    p += sizeof(cache.secondText);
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

// Messages formatted by __android_log_print and __android_log_vprint. Written only under
// State::mutex, so a plain load and store count it; read at any time.
std::atomic<uint64_t> gFormatted{0};

void countFormatted() {
    gFormatted.store(gFormatted.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Drops the slots removed during a delivery; their sinks die here, still inside the delivery,
// so whatever they log on the way is delivered after the current entry.
void dropRemoved(State& s) {
    s.anyRemoved = false;
    std::vector<std::unique_ptr<Slot>> doomed;
    auto kept =
            std::stable_partition(s.slots.begin(), s.slots.end(),
                                  [](const std::unique_ptr<Slot>& slot) { return !slot->removed; });
    std::move(kept, s.slots.end(), std::back_inserter(doomed));
    s.slots.erase(kept, s.slots.end());
}

// With State::mutex held. Sinks added meanwhile get the next entry, not this one.
void deliverOne(State& s, const Entry& entry, bool formatted) {
    if (formatted) countFormatted();
    const size_t count = s.slots.size();
    if (count == 0) {
        writeStderr(entry);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        Slot& slot = *s.slots[i];
        if (!slot.removed) slot.sink(entry);
    }
    if (s.anyRemoved) dropRemoved(s);
}

void deliver(const Entry& entry, bool formatted) {
    ThreadLog& mine = tLog;
    State& s = state();
    if (mine.delivering) {
        // This thread holds the lock already, so the count may be taken now.
        if (formatted) countFormatted();
        if (mine.depth >= kMaxNesting) {
            writeStderr(entry);
            return;
        }
        pendingQueue().push_back(Pending{SavedEntry(entry), mine.depth + 1});
        ++mine.pending;
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    DeliveryScope scope;
    deliverOne(s, entry, formatted);
    while (mine.pending > 0) {
        std::deque<Pending>& queue = pendingQueue();
        Pending next = std::move(queue.front());
        queue.pop_front();
        --mine.pending;
        mine.depth = next.depth;
        // Counted when it was queued.
        deliverOne(s, next.entry.view(), false);
    }
}

// With State::mutex held (or by its holder): the slot of id, or null.
std::unique_ptr<Slot>* find(State& s, int id) {
    for (auto& slot : s.slots) {
        if (slot->id == id && !slot->removed) return &slot;
    }
    return nullptr;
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

// A priority at or below ANDROID_LOG_DEFAULT means no setting.
bool isSetting(int priority) {
    return priority > ANDROID_LOG_DEFAULT;
}

// What __android_log_set_default_tag set; never destroyed, as liblog's.
std::atomic<const std::string*> gDefaultTag{nullptr};

// liblog's default tag, for a null tag: bionic's getprogname(), argv[0] as the program was
// started, unless the program set one.
const char* defaultTag() {
    const std::string* set = gDefaultTag.load(std::memory_order_acquire);
    return set != nullptr ? set->c_str() : program_invocation_name;
}

// The setting that applies to tag, or ANDROID_LOG_DEFAULT for none. A null or empty tag is
// looked up under the default tag, as liblog does.
int settingFor(const char* tag) {
    if (tag == nullptr || *tag == '\0') tag = defaultTag();
    if (gAnyTag.load(std::memory_order_acquire)) {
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

// Bumped in a forked child, whose pid differs and whose one thread has a new tid.
std::atomic<unsigned> gForks{0};

void onFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// Registered at load, before any line.
[[maybe_unused]] const bool gForkWatch = pthread_atfork(nullptr, nullptr, onFork) == 0;

// Ends the process where a device crashes, naming the call and the rule.
[[noreturn]] void fatal(const char* call, const char* rule) {
    fprintf(stderr, "%s: %s (a device crashes here)\n", call, rule);
    fflush(stderr);
    abort();
}

class ErrnoRestorer {
  public:
    ErrnoRestorer() : saved(errno) {}
    ~ErrnoRestorer() { errno = saved; }
    ErrnoRestorer(const ErrnoRestorer&) = delete;
    ErrnoRestorer& operator=(const ErrnoRestorer&) = delete;

  private:
    const int saved;
};

// Fills the entry and delivers it; text is length bytes, not terminated. A null tag is the
// default tag; the text is cut to what logd keeps under the tag.
void logLine(int priority, const char* tag, const char* text, size_t length, bool formatted) {
    ThreadLog& mine = tLog;
    const unsigned forks = gForks.load(std::memory_order_relaxed);
    if (!mine.idsValid || mine.forks != forks) {
        mine.pid = getpid();
        mine.tid = static_cast<pid_t>(syscall(SYS_gettid));
        mine.forks = forks;
        mine.idsValid = true;
    }
    Entry entry;
    entry.priority = priority;
    entry.tag = tag != nullptr ? tag : defaultTag();
    entry.text = std::string_view(text, std::min(length, maxTextBytes(entry.tag.size())));
    entry.pid = mine.pid;
    entry.tid = mine.tid;
    clock_gettime(CLOCK_REALTIME, &entry.time);
    deliver(entry, formatted);
}

}  // namespace

int addSink(Sink sink) {
    if (!sink) return 0;
    State& s = state();
    auto slot = std::make_unique<Slot>();
    slot->sink = std::move(sink);
    // A sink adding a sink already holds the lock.
    std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
    if (!tLog.delivering) lock.lock();
    slot->id = s.nextId++;
    const int id = slot->id;
    s.slots.push_back(std::move(slot));
    return id;
}

void removeSink(int id) {
    if (id <= 0) return;
    State& s = state();
    if (tLog.delivering) {
        // This thread already holds the lock, and the sink may be the one running now: it is
        // only marked, and dropped once the delivery ends.
        if (std::unique_ptr<Slot>* slot = find(s, id)) {
            (*slot)->removed = true;
            s.anyRemoved = true;
        }
        return;
    }
    // Destroyed last, outside the lock, so whatever the sink captured may log when it dies.
    std::unique_ptr<Slot> doomed;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::unique_ptr<Slot>* slot = find(s, id)) {
        doomed = std::move(*slot);
        s.slots.erase(s.slots.begin() + (slot - s.slots.data()));
    }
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

// The shared letters follow the NDK's priorities.
static_assert(host::text::priorityLetter(ANDROID_LOG_VERBOSE) == 'V' &&
              host::text::priorityLetter(ANDROID_LOG_DEBUG) == 'D' &&
              host::text::priorityLetter(ANDROID_LOG_INFO) == 'I' &&
              host::text::priorityLetter(ANDROID_LOG_WARN) == 'W' &&
              host::text::priorityLetter(ANDROID_LOG_ERROR) == 'E' &&
              host::text::priorityLetter(ANDROID_LOG_FATAL) == 'F' &&
              host::text::priorityLetter(ANDROID_LOG_SILENT) == '?');

char priorityLetter(int priority) {
    return host::text::priorityLetter(priority);
}

std::string formatBrief(const Entry& entry) {
    return host::text::formatBrief(entry.priority, entry.tag, entry.text);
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

// 1 whenever the line is loggable, as liblog returns whatever logd made of it. FATAL logs and
// returns: aborting is __android_log_assert's job.
int __android_log_write(int prio, const char* tag, const char* text) {
    host::log::ErrnoRestorer errnoRestorer;
    if (!host::log::loggable(prio, tag)) return -EPERM;
    if (text == nullptr) host::log::fatal(__func__, "text is null (liblog takes its length)");
    host::log::logLine(prio, tag, text, strnlen(text, host::log::maxTextBytes(0)), false);
    return 1;
}

namespace host::log {
namespace {

// A line already found loggable: formatted into liblog's buffer and written. A failure of
// vsnprintf is ignored, as liblog ignores it: what it formatted is written.
int printLoggable(const char* call, int prio, const char* tag, const char* fmt, va_list ap) {
    if (fmt == nullptr) fatal(call, "fmt is null (a device's vsnprintf reads through it)");
    char buffer[kMaxFormattedBytes + 1];
    size_t kept = 0;
    va_list simple;
    va_copy(simple, ap);
    const bool done = formatSimple(buffer, kMaxFormattedBytes, fmt, &simple, &kept);
    va_end(simple);
    if (!done) {
        buffer[0] = '\0';
        const int length = vsnprintf(buffer, sizeof(buffer), fmt, ap);
        buffer[kMaxFormattedBytes] = '\0';
        kept = length < 0 ? strlen(buffer)
                          : std::min(static_cast<size_t>(length), kMaxFormattedBytes);
    }
    logLine(prio, tag, buffer, kept, true);
    return 1;
}

}  // namespace
}  // namespace host::log

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    host::log::ErrnoRestorer errnoRestorer;
    // A filtered line returns before the arguments are even started; a kept one is tested once.
    if (!host::log::loggable(prio, tag)) return -EPERM;
    va_list ap;
    va_start(ap, fmt);
    const int result = host::log::printLoggable(__func__, prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    host::log::ErrnoRestorer errnoRestorer;
    // Before any formatting: a filtered line costs only this test.
    if (!host::log::loggable(prio, tag)) return -EPERM;
    return host::log::printLoggable(__func__, prio, tag, fmt, ap);
}

void __android_log_set_default_tag(const char* tag) {
    // Kept for the process's life: a line being written may still read the one before.
    host::log::gDefaultTag.store(new std::string(tag, strnlen(tag, host::log::kMaxPayloadBytes)),
                                 std::memory_order_release);
}

int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    host::log::ErrnoRestorer errnoRestorer;
    return host::log::isLoggable(prio, tag, default_prio);
}
