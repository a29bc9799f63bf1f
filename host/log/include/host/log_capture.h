// Host-only control of the log: capture sinks, the device's priority settings and a count of
// formatted messages, for tests and tools. Never used by the library.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace host::log {

// __android_log_print and __android_log_vprint format into liblog's 1,024-byte buffer: their text
// is cut to this many bytes.
constexpr size_t kMaxFormattedBytes = 1023;
// logd keeps at most this much of an entry's payload: its priority byte, its tag and its text,
// each string with its NUL.
constexpr size_t kMaxPayloadBytes = 4068;
// The longest text of a line under a tag of tagBytes that a reader sees. A text cut at the
// payload's end comes without its NUL, and the reader puts one over its last byte.
constexpr size_t maxTextBytes(size_t tagBytes) {
    return tagBytes + 3 >= kMaxPayloadBytes ? 0 : kMaxPayloadBytes - 3 - tagBytes;
}

// One line as a sink receives it. tag and text point into the logger's own buffers and are
// valid only while the sink runs: a sink that keeps a line copies it (SavedEntry).
struct Entry {
    int priority = 0;
    std::string_view tag;
    std::string_view text;
    pid_t pid = 0;
    pid_t tid = 0;
    timespec time{};
};

// A line kept after its delivery.
struct SavedEntry {
    int priority = 0;
    std::string tag;
    std::string text;
    pid_t pid = 0;
    pid_t tid = 0;
    timespec time{};

    SavedEntry() = default;
    explicit SavedEntry(const Entry& entry)
        : priority(entry.priority),
          tag(entry.tag),
          text(entry.text),
          pid(entry.pid),
          tid(entry.tid),
          time(entry.time) {}
    Entry view() const { return Entry{priority, tag, text, pid, tid, time}; }
};

// Sinks are called one at a time (delivery is serialised process-wide), so a sink needs no lock
// of its own against other sinks or itself. A sink may log, add sinks or remove sinks (itself
// included): entries it logs are delivered after the current one, on the same thread.
using Sink = std::function<void(const Entry&)>;

// While at least one sink is installed the default stderr sink is silent.
// Returns an id > 0, or 0 (and installs nothing) for an empty sink.
int addSink(Sink sink);
// Once this returns the sink is never called again. Unknown ids are ignored.
void removeSink(int id);

// The device's log.tag setting: the lowest priority written for a tag without a setting of its
// own. ANDROID_LOG_SILENT writes nothing; ANDROID_LOG_DEFAULT (the initial state) removes the
// setting, so that every priority is written.
void setMinimumPriority(int priority);
// log.tag.TAG: the same for one tag, ahead of the global setting.
void setMinimumPriority(const std::string& tag, int priority);
// Back to the initial state: no setting at all.
void clearPrioritySettings();
// Messages formatted by __android_log_print and __android_log_vprint since the process started.
uint64_t formattedMessages();

// The letter logcat shows for a priority: V D I W E F, '?' otherwise.
char priorityLetter(int priority);
// "P/TAG: TEXT"
std::string formatBrief(const Entry& entry);
// "MM-DD HH:MM:SS.mmm  PID  TID P TAG: TEXT", local time, no trailing newline.
std::string formatThreadtime(const Entry& entry);

// Installs a sink for its lifetime.
class ScopedSink {
  public:
    explicit ScopedSink(Sink sink) : id(addSink(std::move(sink))) {}
    ~ScopedSink() { removeSink(id); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

  private:
    int id;
};

}  // namespace host::log
