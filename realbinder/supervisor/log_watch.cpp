/*
 * Keeps the lines liblog passes to the hook in one process-wide list and lets callers search it or
 * wait on it. keep() runs on the logging thread, appends under the lock and wakes the waiters.
 * Lines are never removed, so an index from size() stays a valid mark. Observers and match
 * functions run with the lock held, so they must not log or use the watch.
 */
#include <android/log.h>
#include <realbinder/log_watch.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vok::realbinder {

namespace {

struct Kept {
    std::mutex mutex;
    std::condition_variable added;
    std::vector<LogLine> lines;
    bool echo = false;
    std::function<void(const LogLine&)> observer;
};

// Never destroyed: binder threads log until the process ends.
Kept& kept() {
    static Kept* k = new Kept;
    return *k;
}

void keep(const struct __android_log_message* message) {
    Kept& k = kept();
    // Copies the strings, because the kept line outlives the message.
    LogLine line{message->priority, message->tag != nullptr ? message->tag : "",
                 message->message != nullptr ? message->message : ""};
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.observer) k.observer(line);
        k.lines.push_back(std::move(line));
    }
    k.added.notify_all();
    if (k.echo) __android_log_stderr_logger(message);
}

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEF";
    return priority >= 0 && priority < 8 ? kLetters[priority] : '?';
}

}  // namespace

LogWatch& LogWatch::instance() {
    static LogWatch* watch = [] {
        const char* echo = getenv("VOK_LOG_ECHO");
        // Set before the hook goes in, because keep() reads echo without the lock.
        kept().echo = echo != nullptr && strcmp(echo, "1") == 0;
        __android_log_set_logger(keep);
        return new LogWatch;
    }();
    return *watch;
}

std::vector<LogLine> LogWatch::lines() const {
    std::lock_guard<std::mutex> lock(kept().mutex);
    return kept().lines;
}

size_t LogWatch::size() const {
    std::lock_guard<std::mutex> lock(kept().mutex);
    return kept().lines.size();
}

long LogWatch::find(size_t mark, const std::function<bool(const LogLine&)>& match) const {
    std::lock_guard<std::mutex> lock(kept().mutex);
    for (size_t i = mark; i < kept().lines.size(); ++i) {
        if (match(kept().lines[i])) return static_cast<long>(i);
    }
    return -1;
}

void LogWatch::setObserver(std::function<void(const LogLine&)> observer) {
    std::lock_guard<std::mutex> lock(kept().mutex);
    kept().observer = std::move(observer);
}

long LogWatch::waitFor(size_t mark, const std::function<bool(const LogLine&)>& match,
                       std::chrono::milliseconds timeout) const {
    Kept& k = kept();
    std::unique_lock<std::mutex> lock(k.mutex);
    // Carries over between wakeups, so each line is tested once: from mark 5 with 8 lines kept, it
    // tests 5 to 7, then waits for index 8.
    size_t next = mark;
    long found = -1;
    k.added.wait_for(lock, timeout, [&] {
        for (; next < k.lines.size(); ++next) {
            if (match(k.lines[next])) {
                found = static_cast<long>(next);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string formatLine(const LogLine& line) {
    return std::string(1, priorityLetter(line.priority)) + "/" + line.tag + ": " + line.text;
}

}  // namespace vok::realbinder
