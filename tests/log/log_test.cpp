#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <host/log_capture.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using host::log::Entry;
using host::log::SavedEntry;
using host::log::ScopedSink;

// Collects entries; sinks are called one at a time, the lock is for the test's own reads.
class Capture {
  public:
    Capture() : mSink([this](const Entry& entry) { add(entry); }) {}

    std::vector<SavedEntry> entries() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }

  private:
    void add(const Entry& entry) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.emplace_back(entry);
    }

    mutable std::mutex mMutex;
    std::vector<SavedEntry> mEntries;
    ScopedSink mSink;  // last: removed before the vector goes
};

TEST(LogTest, CapturesPriorityTagAndText) {
    Capture capture;
    EXPECT_EQ(__android_log_write(ANDROID_LOG_WARN, "VokTag", "plain text"), 1);
    EXPECT_EQ(__android_log_print(ANDROID_LOG_ERROR, "VokTag", "value=%d name=%s", 42, "x"), 1);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].priority, ANDROID_LOG_WARN);
    EXPECT_EQ(entries[0].tag, "VokTag");
    EXPECT_EQ(entries[0].text, "plain text");
    EXPECT_EQ(entries[1].priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(entries[1].text, "value=42 name=x");
    EXPECT_EQ(entries[1].pid, getpid());
    EXPECT_EQ(entries[1].tid, static_cast<pid_t>(syscall(SYS_gettid)));
    EXPECT_NE(entries[1].time.tv_sec, 0);
}

int printWithoutFormat(int unused, ...) {
    const char* noFormat = nullptr;
    va_list ap;
    va_start(ap, unused);
    const int result = __android_log_vprint(ANDROID_LOG_INFO, "t", noFormat, ap);
    va_end(ap);
    return result;
}

TEST(LogTest, NullArgumentsDoNotCrash) {
    Capture capture;
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, nullptr, "no tag"), 1);
    EXPECT_LT(__android_log_write(ANDROID_LOG_INFO, "t", nullptr), 0);
    EXPECT_EQ(printWithoutFormat(0), -EINVAL);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tag, "");
    EXPECT_EQ(entries[0].text, "no tag");
}

TEST(LogTest, FormatsOnceForAllSinks) {
    std::vector<const Entry*> seen;
    std::vector<std::string> texts;
    auto sink = [&](const Entry& entry) {
        seen.push_back(&entry);
        texts.emplace_back(entry.text);
    };
    ScopedSink first(sink);
    ScopedSink second(sink);
    int evaluations = 0;
    __android_log_print(ANDROID_LOG_INFO, "t", "n=%d", ++evaluations);
    EXPECT_EQ(evaluations, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);  // one Entry handed to both sinks
    EXPECT_EQ(texts[0], "n=1");
    EXPECT_EQ(texts[1], "n=1");
}

TEST(LogTest, TruncatesAtLogdLimit) {
    Capture capture;
    const std::string longText(10000, 'a');
    __android_log_write(ANDROID_LOG_INFO, "t", longText.c_str());
    __android_log_print(ANDROID_LOG_INFO, "t", "%s", longText.c_str());
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, longText.substr(0, host::log::kMaxMessageBytes));
    EXPECT_EQ(entries[1].text, longText.substr(0, host::log::kMaxMessageBytes));
    EXPECT_EQ(entries[1].text.size(), 4068u);
}

TEST(LogTest, PercentInArgumentsArrivesVerbatim) {
    Capture capture;
    const char* user = "100% %s %d %n";
    __android_log_print(ANDROID_LOG_INFO, "t", "user=%s", user);
    __android_log_write(ANDROID_LOG_INFO, "t", user);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, std::string("user=") + user);
    EXPECT_EQ(entries[1].text, user);
}

// The log's text of one line against what snprintf makes of the same format and arguments.
std::string onlyText(const std::vector<SavedEntry>& entries) {
    return entries.size() == 1 ? entries[0].text : "<not one entry>";
}

#define EXPECT_SAME_TEXT(...)                                                                \
    do {                                                                                     \
        Capture capture;                                                                     \
        __android_log_print(ANDROID_LOG_INFO, "VokTag", __VA_ARGS__);                        \
        std::string expected(host::log::kMaxMessageBytes + 1, '\0');                         \
        const int length = snprintf(expected.data(), expected.size(), __VA_ARGS__);          \
        expected.resize(std::min(static_cast<size_t>(length), host::log::kMaxMessageBytes)); \
        EXPECT_EQ(onlyText(capture.entries()), expected) << #__VA_ARGS__;                    \
    } while (0)

TEST(LogTest, TextIsTheSameAsSnprintfGives) {
    EXPECT_SAME_TEXT("%s +", "VokAoInit");
    EXPECT_SAME_TEXT("no conversion at all");
    EXPECT_SAME_TEXT("client remain type: %d handle: %d", 3, -7);
    EXPECT_SAME_TEXT("%d %d %i", 0, INT_MIN, INT_MAX);
    EXPECT_SAME_TEXT("onError errcode = %u", 4294967295u);
    EXPECT_SAME_TEXT("%ld %lu", LONG_MIN, ULONG_MAX);
    EXPECT_SAME_TEXT("%lld %llu %lli", LLONG_MIN, ULLONG_MAX, 12LL);
    EXPECT_SAME_TEXT("100%% and %s%%", "more");
    EXPECT_SAME_TEXT("%s", "");
    EXPECT_SAME_TEXT("%s", std::string(5000, 'y').c_str());
    EXPECT_SAME_TEXT("%s|%d", std::string(4066, 'z').c_str(), 12345);
    // Everything else goes through the C library.
    EXPECT_SAME_TEXT("%5d|%-3s|%x|%c|%.2f|%03u", 42, "a", 255u, 'q', 1.5, 7u);
    EXPECT_SAME_TEXT("%d then %x", -1, 0xabcu);
}

TEST(LogTest, PriorityLetters) {
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_VERBOSE), 'V');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_DEBUG), 'D');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_INFO), 'I');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_WARN), 'W');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_ERROR), 'E');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_FATAL), 'F');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_SILENT), '?');
    EXPECT_EQ(host::log::priorityLetter(99), '?');
}

Entry sampleEntry() {
    Entry entry;
    entry.priority = ANDROID_LOG_INFO;
    entry.tag = "VokTag";
    entry.text = "hello 50%";
    entry.pid = 123;
    entry.tid = 45678;
    entry.time.tv_sec = 1700000000;
    entry.time.tv_nsec = 789000000;
    return entry;
}

TEST(LogTest, FormatBrief) {
    EXPECT_EQ(host::log::formatBrief(sampleEntry()), "I/VokTag: hello 50%");
}

TEST(LogTest, FormatThreadtime) {
    const std::string line = host::log::formatThreadtime(sampleEntry());
    const std::regex shape(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.789   123 45678 I VokTag: hello 50%$)");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(LogTest, StderrOnlyWithoutSinks) {
    testing::internal::CaptureStderr();
    __android_log_write(ANDROID_LOG_DEBUG, "VokTag", "to stderr");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(
            printed,
            std::regex(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ D VokTag: to stderr\n$)")))
            << printed;

    Capture capture;
    testing::internal::CaptureStderr();
    __android_log_write(ANDROID_LOG_DEBUG, "VokTag", "captured");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(LogTest, RemoveSinkStopsDelivery) {
    int calls = 0;
    const int id = host::log::addSink([&](const Entry&) { ++calls; });
    Capture keepStderrQuiet;
    __android_log_write(ANDROID_LOG_INFO, "t", "one");
    host::log::removeSink(id);
    __android_log_write(ANDROID_LOG_INFO, "t", "two");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(keepStderrQuiet.entries().size(), 2u);
    host::log::removeSink(id);  // unknown ids are ignored
    EXPECT_EQ(host::log::addSink(nullptr), 0);
}

TEST(LogTest, RemovedSinkIsNeverCalledAfterRemoveReturns) {
    std::atomic<bool> removed{false};
    std::atomic<bool> calledAfterRemove{false};
    std::atomic<int> removableCalls{0};
    std::atomic<int> totalCalls{0};
    std::atomic<bool> stop{false};
    ScopedSink counter([&](const Entry&) { ++totalCalls; });
    const int id = host::log::addSink([&](const Entry&) {
        if (removed.load()) calledAfterRemove = true;
        ++removableCalls;
    });
    std::thread logger([&] {
        while (!stop.load()) __android_log_write(ANDROID_LOG_INFO, "t", "spin");
    });
    while (removableCalls.load() == 0) std::this_thread::yield();
    host::log::removeSink(id);
    removed = true;
    // Let the logger deliver more entries after the removal before stopping it.
    const int before = totalCalls.load();
    while (totalCalls.load() < before + 10) std::this_thread::yield();
    stop = true;
    logger.join();
    EXPECT_FALSE(calledAfterRemove.load());
}

TEST(LogTest, SinkMayLogAndRemoveItselfWithoutDeadlock) {
    Capture capture;
    int id = 0;
    int calls = 0;
    id = host::log::addSink([&](const Entry& entry) {
        ++calls;
        if (entry.text == "outer") {
            __android_log_print(ANDROID_LOG_INFO, "nested", "from sink %d", calls);
            host::log::removeSink(id);
        }
    });
    __android_log_write(ANDROID_LOG_INFO, "t", "outer");
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "outer");
    EXPECT_EQ(entries[1].tag, "nested");
    EXPECT_EQ(entries[1].text, "from sink 1");
    EXPECT_EQ(calls, 1);  // removed before the nested entry was delivered
}

// Sinks may change the sink list while a line is delivered: one added gets the next line, one
// removed is not called again, not even for the line being delivered.
TEST(LogTest, SinksAddedOrRemovedBySinksTakeEffectFromTheNextCall) {
    std::vector<std::string> calls;
    int added = 0;
    int victim = 0;
    ScopedSink first([&](const Entry& entry) {
        calls.push_back("first " + std::string(entry.text));
        if (entry.text == "one") {
            added = host::log::addSink(
                    [&](const Entry& e) { calls.push_back("added " + std::string(e.text)); });
            host::log::removeSink(victim);
        }
    });
    victim = host::log::addSink(
            [&](const Entry& entry) { calls.push_back("victim " + std::string(entry.text)); });
    __android_log_write(ANDROID_LOG_INFO, "t", "one");
    __android_log_write(ANDROID_LOG_INFO, "t", "two");
    host::log::removeSink(added);
    __android_log_write(ANDROID_LOG_INFO, "t", "three");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first one", "first two", "added two", "first three"}));
}

TEST(LogTest, ConcurrentLoggingDeliversEveryLine) {
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                __android_log_print(ANDROID_LOG_INFO, "t", "%d:%d", t, i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> texts;
    std::vector<std::set<pid_t>> tidsPerThread(kThreads);
    for (const auto& entry : entries) {
        texts.insert(entry.text);
        tidsPerThread[std::stoi(entry.text)].insert(entry.tid);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& tids : tidsPerThread) EXPECT_EQ(tids.size(), 1u);
}

// The device's log.tag settings: a filtered line is refused before it is formatted.
class Priorities : public ::testing::Test {
  protected:
    void TearDown() override { host::log::clearPrioritySettings(); }
};

struct FilterCase {
    const char* name;
    int global;              // log.tag, ANDROID_LOG_DEFAULT for none
    const char* settingTag;  // log.tag.TAG, null for none
    int settingPriority;
    int priority;     // of the line
    const char* tag;  // of the line
    bool written;
};

const FilterCase kFilterCases[] = {
        {"NoSettingWritesVerbose", ANDROID_LOG_DEFAULT, nullptr, 0, ANDROID_LOG_VERBOSE, "a", true},
        {"GlobalFiltersBelow", ANDROID_LOG_WARN, nullptr, 0, ANDROID_LOG_INFO, "a", false},
        {"GlobalWritesAtItsLevel", ANDROID_LOG_WARN, nullptr, 0, ANDROID_LOG_WARN, "a", true},
        {"SilentFiltersFatal", ANDROID_LOG_SILENT, nullptr, 0, ANDROID_LOG_FATAL, "a", false},
        {"TagLowerThanGlobal", ANDROID_LOG_WARN, "a", ANDROID_LOG_VERBOSE, ANDROID_LOG_INFO, "a",
         true},
        {"TagHigherThanGlobal", ANDROID_LOG_VERBOSE, "a", ANDROID_LOG_ERROR, ANDROID_LOG_WARN, "a",
         false},
        {"OtherTagFollowsGlobal", ANDROID_LOG_WARN, "a", ANDROID_LOG_VERBOSE, ANDROID_LOG_INFO, "b",
         false},
        {"TagSettingAlone", ANDROID_LOG_DEFAULT, "a", ANDROID_LOG_INFO, ANDROID_LOG_DEBUG, "a",
         false},
        {"DefaultRemovesTheTagSetting", ANDROID_LOG_DEFAULT, "a", ANDROID_LOG_DEFAULT,
         ANDROID_LOG_DEBUG, "a", true},
};

class Filter : public Priorities, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, DecidesBeforeFormatting) {
    const FilterCase& c = GetParam();
    host::log::setMinimumPriority(c.global);
    if (c.settingTag != nullptr) {
        host::log::setMinimumPriority(c.settingTag, ANDROID_LOG_FATAL);
        host::log::setMinimumPriority(c.settingTag, c.settingPriority);
    }
    Capture capture;
    const uint64_t formatted = host::log::formattedMessages();
    const int expected = c.written ? 1 : -EPERM;
    EXPECT_EQ(__android_log_print(c.priority, c.tag, "n=%d", 1), expected);
    EXPECT_EQ(__android_log_write(c.priority, c.tag, "plain"), expected);
    EXPECT_EQ(host::log::formattedMessages() - formatted, c.written ? 1u : 0u);
    EXPECT_EQ(capture.entries().size(), c.written ? 2u : 0u);
    EXPECT_EQ(__android_log_is_loggable(c.priority, c.tag, ANDROID_LOG_VERBOSE), c.written);
}

INSTANTIATE_TEST_SUITE_P(Log, Filter, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                             return std::string(info.param.name);
                         });

// Without a setting the caller's default decides; __android_log_print passes VERBOSE.
TEST_F(Priorities, WithoutASettingTheDefaultDecides) {
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_DEBUG, "a", ANDROID_LOG_INFO), 0);
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_INFO, "a", ANDROID_LOG_INFO), 1);
    host::log::setMinimumPriority(ANDROID_LOG_DEBUG);
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_DEBUG, "a", ANDROID_LOG_INFO), 1);
}

TEST_F(Priorities, ClearingRestoresEveryPriority) {
    host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    host::log::setMinimumPriority("a", ANDROID_LOG_SILENT);
    host::log::clearPrioritySettings();
    Capture capture;
    for (int priority = ANDROID_LOG_VERBOSE; priority <= ANDROID_LOG_FATAL; ++priority) {
        EXPECT_EQ(__android_log_print(priority, "a", "p=%d", priority), 1);
    }
    EXPECT_EQ(capture.entries().size(), 6u);
}

// A setting changed while other threads log is seen by them without a data race.
TEST_F(Priorities, SettingsMayChangeWhileOthersLog) {
    Capture capture;
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        while (!stop.load()) __android_log_print(ANDROID_LOG_INFO, "a", "%s", "spin");
    });
    for (int i = 0; i < 100; ++i) {
        host::log::setMinimumPriority("a", i % 2 == 0 ? ANDROID_LOG_ERROR : ANDROID_LOG_DEFAULT);
        host::log::setMinimumPriority(i % 3 == 0 ? ANDROID_LOG_WARN : ANDROID_LOG_DEFAULT);
    }
    stop = true;
    logger.join();
    host::log::clearPrioritySettings();
    const uint64_t formatted = host::log::formattedMessages();
    __android_log_print(ANDROID_LOG_INFO, "a", "%s", "after");
    EXPECT_EQ(host::log::formattedMessages(), formatted + 1);
    EXPECT_EQ(capture.entries().back().text, "after");
}

}  // namespace
