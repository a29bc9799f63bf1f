/*
 * Sends lines through the Android log calls and checks the results, the text and the order in
 * which they reach sinks registered with host::log. A line first meets the priority settings; if
 * loggable, it is formatted or taken as it is, cut to size and handed as an Entry to the
 * registered sinks, or printed to stderr when there are none. Capture is a sink that keeps copies:
 * it must exist before a line is logged, and entries() is read afterwards. Sinks and settings are
 * shared by the whole process, so a test that changes them has to undo it before the next one
 * runs.
 */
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
    // The sink calls back through this, so a Capture must stay at its address; its mutex member
    // already rules out copying and moving.
    Capture() : sink([this](const Entry& entry) { add(entry); }) {}

    // Returns a copy made under the lock, so the result stays steady while other threads log, and
    // lines that arrive later are not in it.
    std::vector<SavedEntry> entries() const {
        std::lock_guard<std::mutex> lock(mutex);
        return captured;
    }

  private:
    void add(const Entry& entry) {
        std::lock_guard<std::mutex> lock(mutex);
        captured.emplace_back(entry);
    }

    // Mutable because entries() is const and still has to lock it.
    mutable std::mutex mutex;
    std::vector<SavedEntry> captured;
    // Being last also means it is registered once the mutex and the vector exist, so a line from
    // another thread finds them ready.
    ScopedSink sink;  // last: removed before the vector goes
};

TEST(LogTest, CapturesPriorityTagAndText) {
    Capture capture;
    // 1 is the result for a line that was written; a refused one gives -EPERM.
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
    // The raw system call gives the kernel's thread id without needing a gettid wrapper in the C
    // library.
    EXPECT_EQ(entries[1].tid, static_cast<pid_t>(syscall(SYS_gettid)));
    EXPECT_NE(entries[1].time.tv_sec, 0);
}

// What a caller passes as no format: a variable, as a literal null would not compile cleanly.
const char* volatile gNoFormat = nullptr;

// The ellipsis is there to obtain a real va_list to hand on. Callers pass no further arguments,
// which holds as long as nothing is read from the list.
int vprintWithoutFormat(int priority, ...) {
    va_list ap;
    va_start(ap, priority);
    // The volatile pointer is loaded at run time, so the compiler can neither fold the null nor
    // reason from it.
    const int result = __android_log_vprint(priority, "t", gNoFormat, ap);
    va_end(ap);
    return result;
}

// A null tag is liblog's default tag, the program's name as it was started, for the line and for
// its setting alike.
TEST(LogTest, ANullTagIsTheProgramsName) {
    Capture capture;
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, nullptr, "no tag"), 1);
    EXPECT_EQ(__android_log_print(ANDROID_LOG_INFO, nullptr, "%s", "printed"), 1);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, "", "empty tag"), 1);
    // Set under the name itself, so the refusal of the null tag below shows that the lookup
    // replaces null as well.
    host::log::setMinimumPriority(program_invocation_name, ANDROID_LOG_WARN);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, nullptr, "filtered"), -EPERM);
    // An empty tag also follows the setting of the program's name: without one the VERBOSE default
    // would let INFO through, yet 0 is expected. In the delivered entry, by contrast, the empty
    // tag stays empty.
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_INFO, "", ANDROID_LOG_VERBOSE), 0);
    // A setting admits its own level, so WARN under a WARN setting passes.
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_WARN, nullptr, ANDROID_LOG_VERBOSE), 1);
    host::log::clearPrioritySettings();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].tag, program_invocation_name);
    EXPECT_EQ(entries[0].text, "no tag");
    EXPECT_EQ(entries[1].tag, program_invocation_name);
    // Only a null tag is replaced.
    EXPECT_EQ(entries[2].tag, "");
}

// Nothing is read of a line that is not loggable, not even a null text or format.
TEST(LogTest, AFilteredLineReadsNothing) {
    // No line ranks as high as SILENT, so INFO is refused before the null pointers matter. The
    // same calls on a loggable line end the process, as LogAbortTest expects.
    host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, "t", nullptr), -EPERM);
    EXPECT_EQ(vprintWithoutFormat(ANDROID_LOG_INFO), -EPERM);
    // A plain TEST has no TearDown to do this, and SILENT left in place would refuse the lines of
    // later tests.
    host::log::clearPrioritySettings();
}

// errno is as the caller left it, in a %m too, and after the call.
TEST(LogTest, ErrnoIsLeftAlone) {
    Capture capture;
    // Set after the Capture is built, so nothing done while registering the sink can overwrite it.
    errno = EBADF;
    EXPECT_EQ(__android_log_print(ANDROID_LOG_INFO, "t", "failed: %m"), 1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(__android_log_print(ANDROID_LOG_INFO, "t", "plain %d", 1), 1);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, "t", "written"), 1);
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_INFO, "t", ANDROID_LOG_VERBOSE), 1);
    // Nothing since the last check sets EBADF again, so this one covers the second print, the
    // write and the query together.
    EXPECT_EQ(errno, EBADF);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    // %m expands to the strerror text of errno, so the value must also survive whatever the call
    // does before it formats.
    EXPECT_EQ(entries[0].text, std::string("failed: ") + strerror(EBADF));
}

// liblog ignores what vsnprintf returns: a format that fails still writes a line, and 1.
TEST(LogTest, AFormatThatFailsStillWritesALine) {
    Capture capture;
    // Not representable in the C locale: vsnprintf fails with EILSEQ.
    EXPECT_EQ(__android_log_print(ANDROID_LOG_INFO, "t", "wide %ls", L"\u0100"), 1);
    // Checks the count alone; what a failed vsnprintf leaves in the buffer is no part of the rule.
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(LogTest, FormatsOnceForAllSinks) {
    std::vector<const Entry*> seen;
    std::vector<std::string> texts;
    // The closure holds references, so both sinks fill the same two vectors.
    auto sink = [&](const Entry& entry) {
        // The address is kept for comparison and not read through later, when the Entry may be
        // gone. The text is copied for that reason.
        seen.push_back(&entry);
        texts.emplace_back(entry.text);
    };
    ScopedSink first(sink);
    ScopedSink second(sink);
    int evaluations = 0;
    // The increment shows that the argument is evaluated once, which a macro expanding it per sink
    // would break.
    __android_log_print(ANDROID_LOG_INFO, "t", "n=%d", ++evaluations);
    EXPECT_EQ(evaluations, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);  // one Entry handed to both sinks
    EXPECT_EQ(texts[0], "n=1");
    EXPECT_EQ(texts[1], "n=1");
}

// __android_log_print formats into 1,024 bytes; logd then keeps 4,068 bytes of payload (priority,
// tag, text and their NULs), and a reader puts a NUL over the last byte of a text cut there.
TEST(LogTest, TextIsCutAsLiblogAndLogdCutIt) {
    // Longer than both limits, so the cut applies in each case and the expected text is a prefix
    // of this one.
    const std::string longText(10000, 'a');
    struct Case {
        const char* name;
        bool print;
        size_t tagBytes;
        size_t textBytes;
    };
    // A written text keeps 4,068 bytes less 1 for the priority, the tag with its NUL, and the last
    // byte that becomes a NUL: 4,065 minus the tag's length. That gives 4,064 for 1, 3,965 for 100
    // and 0 for 4,065. A printed text is first cut to 1,023, the buffer less its NUL; under the
    // tag of 3,500 bytes the payload leaves just 565, and the smaller limit wins.
    const Case cases[] = {
            {"printed", true, 1, 1023},
            {"written", false, 1, 4064},
            {"written under a long tag", false, 100, 3965},
            {"printed under a very long tag", true, 3500, 565},
            {"written under a tag that fills the payload", false, 4065, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Capture for each case, so the count below is of this line alone.
        Capture capture;
        const std::string tag(c.tagBytes, 't');
        if (c.print) {
            __android_log_print(ANDROID_LOG_INFO, tag.c_str(), "%s", longText.c_str());
        } else {
            __android_log_write(ANDROID_LOG_INFO, tag.c_str(), longText.c_str());
        }
        const auto entries = capture.entries();
        // A line whose text is cut to nothing is still delivered.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, longText.substr(0, c.textBytes));
    }
}

TEST(LogTest, PercentInArgumentsArrivesVerbatim) {
    Capture capture;
    // If this text were ever taken as a format, its conversions would read arguments that were not
    // passed, and %n would write through one.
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
    // The placeholder differs from the texts compared here, so a missing or doubled line fails the
    // comparison instead of indexing an empty vector.
    return entries.size() == 1 ? entries[0].text : "<not one entry>";
}

// The arguments are expanded twice, once to log and once for snprintf, so they must have no side
// effects. The buffer has one byte more than the limit for the NUL. snprintf returns the length it
// would have needed, 5000 for 5,000 bytes of y, so min brings the size down to what was really
// stored. The Capture lives inside the block, giving each use its own single line.
#define EXPECT_SAME_TEXT(...)                                                                  \
    do {                                                                                       \
        Capture capture;                                                                       \
        __android_log_print(ANDROID_LOG_INFO, "VokTag", __VA_ARGS__);                          \
        std::string expected(host::log::kMaxFormattedBytes + 1, '\0');                         \
        const int length = snprintf(expected.data(), expected.size(), __VA_ARGS__);            \
        expected.resize(std::min(static_cast<size_t>(length), host::log::kMaxFormattedBytes)); \
        EXPECT_EQ(onlyText(capture.entries()), expected) << #__VA_ARGS__;                      \
    } while (0)

TEST(LogTest, TextIsTheSameAsSnprintfGives) {
    EXPECT_SAME_TEXT("%s +", "VokAoInit");
    // The format belongs to the variable arguments, so a use without any others leaves no stray
    // comma.
    EXPECT_SAME_TEXT("no conversion at all");
    EXPECT_SAME_TEXT("client remain type: %d handle: %d", 3, -7);
    // The extremes matter to a hand-written conversion: INT_MIN has no positive int counterpart,
    // so negating it as an int would overflow.
    EXPECT_SAME_TEXT("%d %d %i", 0, INT_MIN, INT_MAX);
    EXPECT_SAME_TEXT("onError errcode = %u", 4294967295u);
    EXPECT_SAME_TEXT("%ld %lu", LONG_MIN, ULONG_MAX);
    EXPECT_SAME_TEXT("%lld %llu %lli", LLONG_MIN, ULLONG_MAX, 12LL);
    EXPECT_SAME_TEXT("100%% and %s%%", "more");
    EXPECT_SAME_TEXT("%s", "");
    EXPECT_SAME_TEXT("%s", std::string(5000, 'y').c_str());
    // 1,020 bytes of z and the bar make 1,021; with 1,023 kept, the cut falls inside the number
    // and leaves 12 of 12345.
    EXPECT_SAME_TEXT("%s|%d", std::string(1020, 'z').c_str(), 12345);
    // Everything else goes through the C library.
    EXPECT_SAME_TEXT("%5d|%-3s|%x|%c|%.2f|%03u", 42, "a", 255u, 'q', 1.5, 7u);
    // A plain conversion ahead of one with another base: both must come out as one text, however
    // each is converted.
    EXPECT_SAME_TEXT("%d then %x", -1, 0xabcu);
}

TEST(LogTest, PriorityLetters) {
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_VERBOSE), 'V');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_DEBUG), 'D');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_INFO), 'I');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_WARN), 'W');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_ERROR), 'E');
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_FATAL), 'F');
    // SILENT is a threshold for settings, not a level for lines, so it gets the same letter as a
    // number outside the enum.
    EXPECT_EQ(host::log::priorityLetter(ANDROID_LOG_SILENT), '?');
    EXPECT_EQ(host::log::priorityLetter(99), '?');
}

// Tag and text come from string literals, which outlive the returned Entry whether or not it owns
// them. The lone percent sign at the end would show a formatter that used the text as a format.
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
    // Date and time are matched by shape, as they may vary with the time zone, while 789000000 ns
    // must give .789. The three spaces are one separator and two of padding, 123 being set in five
    // columns; 45678 fills its five. The whole string has to match, so there is no line end.
    const std::regex shape(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.789   123 45678 I VokTag: hello 50%$)");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(LogTest, StderrOnlyWithoutSinks) {
    // No sink may be registered at this point, or the line would not reach stderr.
    testing::internal::CaptureStderr();
    __android_log_write(ANDROID_LOG_DEBUG, "VokTag", "to stderr");
    // Reading the captured output also ends the redirection, which must happen before
    // CaptureStderr may be called again.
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
    // A second sink, so that the line logged after the removal still has a taker and can be
    // counted.
    Capture keepStderrQuiet;
    __android_log_write(ANDROID_LOG_INFO, "t", "one");
    host::log::removeSink(id);
    __android_log_write(ANDROID_LOG_INFO, "t", "two");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(keepStderrQuiet.entries().size(), 2u);
    host::log::removeSink(id);  // unknown ids are ignored
    EXPECT_EQ(host::log::addSink(nullptr), 0);
}

// removeSink has to wait for a call already running on another thread. A caller can then destroy
// what its sink refers to, as the locals captured by reference here require.
TEST(LogTest, RemovedSinkIsNeverCalledAfterRemoveReturns) {
    std::atomic<bool> removed{false};
    std::atomic<bool> calledAfterRemove{false};
    std::atomic<int> removableCalls{0};
    std::atomic<int> totalCalls{0};
    std::atomic<bool> stop{false};
    // Stays registered throughout: it shows that lines keep flowing after the removal and keeps
    // them off stderr.
    ScopedSink counter([&](const Entry&) { ++totalCalls; });
    const int id = host::log::addSink([&](const Entry&) {
        if (removed.load()) calledAfterRemove = true;
        ++removableCalls;
    });
    std::thread logger([&] {
        while (!stop.load()) __android_log_write(ANDROID_LOG_INFO, "t", "spin");
    });
    while (removableCalls.load() == 0) std::this_thread::yield();
    // The wait above has seen at least one call, so the removal happens while the logger is busy
    // delivering.
    host::log::removeSink(id);
    // Set after removeSink has returned. Set any earlier, it would blame a call that was still
    // allowed to finish.
    removed = true;
    // Let the logger deliver more entries after the removal before stopping it.
    const int before = totalCalls.load();
    while (totalCalls.load() < before + 10) std::this_thread::yield();
    stop = true;
    // Joined before the sinks and atomics go out of scope, as the logger uses them until it ends.
    logger.join();
    EXPECT_FALSE(calledAfterRemove.load());
}

TEST(LogTest, SinkMayLogAndRemoveItselfWithoutDeadlock) {
    Capture capture;
    // Declared ahead of the sink, which reads it by reference. It holds the real id by the time
    // the first line is logged.
    int id = 0;
    int calls = 0;
    id = host::log::addSink([&](const Entry& entry) {
        ++calls;
        // Without this test the sink would answer its own nested line with another one, and so on.
        if (entry.text == "outer") {
            // Logged before the removal, so nested delivery on the spot would call this sink again
            // and make calls 2. The expected 1 means that the line waits until the current one is
            // done.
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
    // Added after the first sink and so called after it. The first sink removes it during line
    // one, before its turn, which is why no victim text is expected.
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
    // No ScopedSink owns this one, so it is removed by hand. Line three then shows it gone, and it
    // cannot outlive the vector it writes to.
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
        // The thread's number is captured by value, because the loop variable changes while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                __android_log_print(ANDROID_LOG_INFO, "t", "%d:%d", t, i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kLines));
    // Texts are unique by thread and line, so 8 times 500 distinct ones mean that none was lost,
    // doubled or mixed with another.
    std::set<std::string> texts;
    std::vector<std::set<pid_t>> tidsPerThread(kThreads);
    for (const auto& entry : entries) {
        texts.insert(entry.text);
        // stoi stops at the colon, so 3:417 counts for thread 3.
        tidsPerThread[std::stoi(entry.text)].insert(entry.tid);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(kThreads * kLines));
    // Asks for one id per thread, not for different ids between threads, as the system may reuse
    // the id of a finished one.
    for (const auto& tids : tidsPerThread) EXPECT_EQ(tids.size(), 1u);
}

// The device's log.tag settings: a filtered line is refused before it is formatted.
class Priorities : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, so a setting cannot leak into the next test.
    void TearDown() override { host::log::clearPrioritySettings(); }
};

struct FilterCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int global;              // log.tag, ANDROID_LOG_DEFAULT for none
    const char* settingTag;  // log.tag.TAG, null for none
    int settingPriority;
    int priority;     // of the line
    const char* tag;  // of the line
    bool written;
};

// A tag's own setting wins in both directions, not the stricter of the two: under a global WARN a
// tag set to VERBOSE writes INFO, and under a global VERBOSE a tag set to ERROR refuses WARN.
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
        // Set to FATAL first, so the next call has something to replace. In the DEFAULT row a
        // FATAL left behind would refuse the DEBUG line that is expected to be written.
        host::log::setMinimumPriority(c.settingTag, ANDROID_LOG_FATAL);
        host::log::setMinimumPriority(c.settingTag, c.settingPriority);
    }
    Capture capture;
    // The counter runs on for the whole process, so the difference is what gets compared.
    const uint64_t formatted = host::log::formattedMessages();
    const int expected = c.written ? 1 : -EPERM;
    EXPECT_EQ(__android_log_print(c.priority, c.tag, "n=%d", 1), expected);
    EXPECT_EQ(__android_log_write(c.priority, c.tag, "plain"), expected);
    // Two lines are written but one is counted: __android_log_write takes its text as it is and
    // formats nothing.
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
    // The setting takes the place of the caller's default instead of adding to it: DEBUG passes
    // although the default is still INFO.
    host::log::setMinimumPriority(ANDROID_LOG_DEBUG);
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_DEBUG, "a", ANDROID_LOG_INFO), 1);
}

TEST_F(Priorities, ClearingRestoresEveryPriority) {
    host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    host::log::setMinimumPriority("a", ANDROID_LOG_SILENT);
    // Has to drop the global setting and the one for the tag, as either alone would refuse the
    // lines below.
    host::log::clearPrioritySettings();
    Capture capture;
    for (int priority = ANDROID_LOG_VERBOSE; priority <= ANDROID_LOG_FATAL; ++priority) {
        EXPECT_EQ(__android_log_print(priority, "a", "p=%d", priority), 1);
    }
    // VERBOSE to FATAL are six consecutive priorities.
    EXPECT_EQ(capture.entries().size(), 6u);
}

// A setting changed while other threads log is seen by them without a data race.
TEST_F(Priorities, SettingsMayChangeWhileOthersLog) {
    Capture capture;
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        while (!stop.load()) __android_log_print(ANDROID_LOG_INFO, "a", "%s", "spin");
    });
    // The two remainders go through the four combinations: round 0 sets both, 1 neither, 2 the tag
    // alone and 3 the global alone.
    for (int i = 0; i < 100; ++i) {
        host::log::setMinimumPriority("a", i % 2 == 0 ? ANDROID_LOG_ERROR : ANDROID_LOG_DEFAULT);
        host::log::setMinimumPriority(i % 3 == 0 ? ANDROID_LOG_WARN : ANDROID_LOG_DEFAULT);
    }
    stop = true;
    logger.join();
    // The last round, 99, leaves a global WARN and no tag setting, which would refuse the INFO
    // line below.
    host::log::clearPrioritySettings();
    // Read after the join, so the line that follows is all that can move the counter.
    const uint64_t formatted = host::log::formattedMessages();
    __android_log_print(ANDROID_LOG_INFO, "a", "%s", "after");
    EXPECT_EQ(host::log::formattedMessages(), formatted + 1);
    EXPECT_EQ(capture.entries().back().text, "after");
}

// Where liblog crashes on a device (a null text or format it reads through), the host ends the
// process too, naming the call and the rule. One death test per rule.
struct AbortCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they reach the null
    // format through a global.
    void (*call)();
    // EXPECT_DEATH takes this as a regular expression and searches the dying process's stderr for
    // it.
    const char* message;
};

class LogAbortTest : public ::testing::TestWithParam<AbortCase> {};

TEST_P(LogAbortTest, EndsTheProcessNamingTheCallAndTheRule) {
    // This style runs the test program anew for the child instead of going on from a fork, which
    // matters once a process has had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().call(), GetParam().message);
}

const AbortCase kAbortCases[] = {
        {"WriteNullText", [] { (void)__android_log_write(ANDROID_LOG_INFO, "t", nullptr); },
         "__android_log_write: text is null"},
        {"PrintNullFormat", [] { (void)__android_log_print(ANDROID_LOG_INFO, "t", gNoFormat, 1); },
         "__android_log_print: fmt is null"},
        {"VprintNullFormat", [] { (void)vprintWithoutFormat(ANDROID_LOG_INFO); },
         "__android_log_vprint: fmt is null"},
};

INSTANTIATE_TEST_SUITE_P(Log, LogAbortTest, ::testing::ValuesIn(kAbortCases),
                         [](const ::testing::TestParamInfo<AbortCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
