// The device's capture: log lines, calls, callables, pauses, traces and callback numbering.
#include <android/log.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <host/device_test.h>
#include <host/pause.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace vok::test {
namespace {

using host::device::DeviceTest;
using host::device::info;
using host::device::LogLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case drives the device from the host process, through a log call, usleep, a loaded library
// or a generated proxy, and then compares the whole captured list. Anything extra therefore fails
// a case just as a missing entry does, and cases clear the capture midway to keep setup out of the
// expected list.
class Capture : public DeviceTest {
  protected:
    // Gives the token the capture printed for the listener, such as L1: the first argument of the
    // call, cut at the first comma. The capture is cleared first, so earlier events of the case
    // are lost. Unless exactly one service call was captured the result is "?", which matches no
    // expected token.
    std::string registerAo(const std::shared_ptr<ao::IAOService>& service,
                           const std::shared_ptr<ao::IAOServiceListener>& listener) {
        device().clearCapture();
        int32_t r = 0;
        service->registerListener(listener, 1, 1, 0, &r);
        auto calls = device().serviceCalls();
        if (calls.size() != 1) return "?";
        return calls[0].args.substr(0, calls[0].args.find(','));
    }
    // The listeners get its address, so it is a member of the fixture and outlives the locals of a
    // test body.
    Journal journal;
};

TEST_F(Capture, LogLinesKeepPriorityTagAndText) {
    __android_log_print(ANDROID_LOG_INFO, "vok_zantu-ao", "remain rery getService count: %d", 19);
    __android_log_print(ANDROID_LOG_ERROR, "other", "x !");
    EXPECT_THAT(logLines(), ElementsAre(info("vok_zantu-ao", "remain rery getService count: 19"),
                                        host::device::error("other", "x !")));
    // With a tag given, lines of other tags are left out.
    EXPECT_THAT(logLines("other"), ElementsAre(host::device::error("other", "x !")));
}

// As today, with no log.tag setting: the capture sees every priority.
TEST_F(Capture, EveryPriorityIsCapturedByDefault) {
    // The range runs from VERBOSE (2) to FATAL (7), hence six lines below.
    for (int priority = ANDROID_LOG_VERBOSE; priority <= ANDROID_LOG_FATAL; ++priority) {
        EXPECT_EQ(__android_log_print(priority, "t", "%d", priority), 1);
    }
    EXPECT_EQ(logLines().size(), 6u);
}

TEST_F(Capture, CallablesArePrintedWithTheirName) {
    // The arguments arrive already formatted, so the quotes inside them appear unchanged in the
    // line.
    device().recordCallable("ao:3", "0 5 \"x\"");
    device().recordCallable("empty", "");
    EXPECT_THAT(callables(), ElementsAre("cb ao:3 0 5 \"x\"", "cb empty"));
}

TEST_F(Capture, TimelineKeepsTheOrderOfEveryKindOfEvent) {
    auto service = connect<face::IBiometricsFaceRecognize>(Service::Face);
    // Switched on only after connecting, because the look-up behind connect would otherwise put a
    // trace of its own in front of the expected lines.
    device().setTracing(true);
    __android_log_print(ANDROID_LOG_WARN, "t", "one");
    int32_t r = 0;
    service->sendCommand(1, {}, &r);
    usleep(500000);
    device().recordCallable("c", "2");
    // One usleep leaves two entries: the pause itself and, as tracing is on, the platform call
    // with its result.
    EXPECT_THAT(timeline(), ElementsAre("W/t: one", "svc face sendCommand(1, [])", "pause 500000",
                                        "sys usleep(500000) = 0", "cb c 2"));
    device().clearCapture();
    EXPECT_THAT(timeline(), IsEmpty());
}

// Each thread captures on its own: the timeline still follows every handover between threads,
// and clearing empties what every thread captured.
TEST_F(Capture, TimelineFollowsHandoversBetweenThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::mutex mutex;
    std::condition_variable turn;
    int next = 0;  // the number of the next line; thread next % kThreads writes it
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value because the loop changes it. The rest is
        // captured by reference, which holds since every thread is joined before those locals go.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::unique_lock<std::mutex> lock(mutex);
                // The lock is held from the turn check through the increment, so the order of the
                // captured lines is the order of the numbers. With next at 5, 5 % 4 is 1 and
                // thread 1 writes "cb c 5".
                turn.wait(lock, [&] { return next % kThreads == t; });
                if (t == 1) {
                    device().recordCallable("c", std::to_string(next));
                } else {
                    __android_log_print(ANDROID_LOG_INFO, "t", "%d", next);
                }
                ++next;
                // All threads wait on the same condition but only one has the next turn. Waking a
                // single one could pick the wrong thread and leave everyone waiting.
                turn.notify_all();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::string> expected;
    for (int i = 0; i < kThreads * kRounds; ++i) {
        expected.push_back(i % kThreads == 1 ? "cb c " + std::to_string(i)
                                             : "I/t: " + std::to_string(i));
    }
    EXPECT_EQ(timeline(), expected);
    device().clearCapture();
    EXPECT_THAT(timeline(), IsEmpty());
    // The writing threads have ended and their captures were emptied, so a new line must stand
    // alone.
    __android_log_print(ANDROID_LOG_INFO, "t", "after");
    EXPECT_THAT(timeline(), ElementsAre("I/t: after"));
}

// Lines logged by thread-local destructors that run after the capture's own per-thread state
// is gone, at the thread's very end, are still captured, even across a clear that runs then.
struct AtThreadEnd {
    std::function<void()> action;
    // The action must be set before the thread ends: calling an empty std::function throws, and an
    // exception leaving a destructor ends the process.
    ~AtThreadEnd() { action(); }
};

// The thread stops inside its first destructor while the main thread clears the capture, then goes
// on to the second, which logs. "first" is thus cleared away and only "at the end" may remain.
TEST_F(Capture, LinesFromAThreadsLastDestructorsAreCaptured) {
    std::mutex mutex;
    std::condition_variable changed;
    bool stateGone = false;
    bool cleared = false;
    std::thread thread([&] {
        // Both made before the thread's first line, so destroyed after what that line set up,
        // in reverse order: first the hand-over, then the line.
        static thread_local AtThreadEnd line;
        static thread_local AtThreadEnd handOver;
        line.action = [] { __android_log_print(ANDROID_LOG_INFO, "t", "at the end"); };
        handOver.action = [&] {
            // Holds up the thread's end until the main thread has cleared. The wait gives up the
            // mutex, which lets the main thread in.
            std::unique_lock<std::mutex> lock(mutex);
            stateGone = true;
            changed.notify_all();
            changed.wait(lock, [&] { return cleared; });
        };
        __android_log_print(ANDROID_LOG_INFO, "t", "first");
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a thread that got here first, whose notification would
        // otherwise be missed.
        changed.wait(lock, [&] { return stateGone; });
        device().clearCapture();
        cleared = true;
        changed.notify_all();
    }
    // The last line is written during the thread's end, so the timeline can be read only after the
    // join.
    thread.join();
    EXPECT_THAT(timeline(), ElementsAre("I/t: at the end"));
}

TEST_F(Capture, ObserverSeesEventsAsTheyHappen) {
    struct Recorder : host::device::Observer {
        std::vector<std::string> seen;
        void onLog(const host::log::Entry& entry) override {
            // Keeps the text alone, so the line logged below under tag "t" shows up as "log x".
            seen.push_back("log " + std::string(entry.text));
        }
        void onServiceCall(const host::device::ServiceCall& call) override {
            seen.push_back(call.line());
        }
        void onCallable(const std::string& name, const std::string& args) override {
            seen.push_back("cb " + name + " " + args);
        }
        void onPause(useconds_t micros) override {
            seen.push_back("pause " + std::to_string(micros));
        }
    } recorder;
    device().setObserver(&recorder);
    auto service = connect<motion::IMotion>(Service::Motion);
    int32_t r = 0;
    service->stopMotionReco(2, &r);
    __android_log_print(ANDROID_LOG_INFO, "t", "x");
    usleep(7);
    device().recordCallable("n", "a");
    // The recorder is a local, so it is detached before it goes out of scope. The line logged next
    // must not reach it.
    device().setObserver(nullptr);
    __android_log_print(ANDROID_LOG_INFO, "t", "unseen");
    EXPECT_THAT(recorder.seen,
                ElementsAre("svc motion stopMotionReco(2)", "log x", "pause 7", "cb n a"));
}

TEST_F(Capture, PauseActionRunsAtTheNthPauseFromNow) {
    // Made before the action is set, so it does not count towards the second pause.
    usleep(1);
    int ran = 0;
    host::pause::atPause(2, [&] { ++ran; });
    usleep(1);
    EXPECT_EQ(ran, 0);
    usleep(1);
    EXPECT_EQ(ran, 1);
    // The action runs once and is then spent; a further pause leaves the count at 1.
    usleep(1);
    EXPECT_EQ(ran, 1);

    host::pause::atPause(1, [&] { ran += 10; });
    // Drops the action before its pause comes. Had it run, the count would be 11.
    host::pause::clearAction();
    usleep(1);
    EXPECT_EQ(ran, 1);
    // All five pauses are captured, whether or not an action ran at them.
    EXPECT_THAT(pauses(), ElementsAre(1u, 1u, 1u, 1u, 1u));
}

TEST_F(Capture, ALoadedLibraryPausesThroughTheReplacement) {
    // RTLD_NOW binds the library's function references during the load, and RTLD_LOCAL keeps its
    // symbols to itself, so the probe is fetched through the handle.
    void* probe = dlopen(VOK_PAUSE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto pause = reinterpret_cast<int (*)(useconds_t)>(dlsym(probe, "vokPauseProbe"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause(500000), 0);
    // The function pointer is invalid from here on, while the captured pause stays readable.
    dlclose(probe);
    EXPECT_THAT(pauses(), ElementsAre(500000u));
}

TEST_F(Capture, TracingRecordsTheHostsPlatformCalls) {
    // Switched on before connecting, so that the look-up is caught. It is the only entry expected:
    // registering the listener adds none.
    device().setTracing(true);
    auto service = connect<ao::IAOService>(Service::Ao);
    int32_t r = 0;
    service->registerListener(ndk::SharedRefBase::make<AoListener>("a", &journal), 1, 1, 0, &r);
    std::vector<std::string> lines;
    for (const auto& call : device().traces()) lines.push_back(call.name + "(" + call.args + ")");
    EXPECT_THAT(lines, ElementsAre("AServiceManager_checkService(\"" +
                                   host::device::instanceName(Service::Ao) + "\")"));
}

// Numbers follow the order in which objects are first seen: a is L1 and b is L2. After the restart
// b is registered first and is still L2, and m, given to another service, continues the count as
// L3.
TEST_F(Capture, TheSameObjectKeepsItsNumberAcrossCallsAndInstances) {
    auto a = ndk::SharedRefBase::make<AoListener>("a", &journal);
    auto b = ndk::SharedRefBase::make<AoListener>("b", &journal);
    // Held here, the binders outlive the instance that held them too.
    ndk::SpAIBinder keepA = a->asBinder();
    ndk::SpAIBinder keepB = b->asBinder();
    auto service = connect<ao::IAOService>(Service::Ao);
    EXPECT_EQ(registerAo(service, a), "L1");
    EXPECT_EQ(registerAo(service, b), "L2");
    EXPECT_EQ(registerAo(service, a), "L1");

    ASSERT_TRUE(device().restart(Service::Ao));
    // The old proxy belongs to the instance that died, so a new one is needed.
    service = connect<ao::IAOService>(Service::Ao);
    EXPECT_EQ(registerAo(service, b), "L2");
    EXPECT_EQ(registerAo(service, a), "L1");

    auto m = ndk::SharedRefBase::make<MotionListener>("m", &journal);
    auto motionService = connect<motion::IMotion>(Service::Motion);
    int32_t r = 0;
    motionService->registerCallback(m, &r);
    EXPECT_THAT(device().motionCallbacks(), ElementsAre("L3"));
}

TEST_F(Capture, ABinderCreatedAnewCountsAsANewObject) {
    auto a = ndk::SharedRefBase::make<AoListener>("a", &journal);
    auto service = connect<ao::IAOService>(Service::Ao);
    EXPECT_EQ(registerAo(service, a), "L1");
    int32_t r = 0;
    service->unregisterListener(1, 1, &r);  // the last holder of a's binder lets go
    waitIdle();                             // the release reaches the host on a binder thread
    // The listener object is the same, but nothing held its binder, so the number goes to the new
    // binder made for this call.
    EXPECT_EQ(registerAo(service, a), "L2");
}

TEST_F(Capture, ANewObjectGetsANewNumberEvenWhereAnOldOneWas) {
    auto service = connect<ao::IAOService>(Service::Ao);
    for (int round = 1; round <= 3; ++round) {
        auto listener = ndk::SharedRefBase::make<AoListener>("x", &journal);
        EXPECT_EQ(registerAo(service, listener), "L" + std::to_string(round));
        int32_t r = 0;
        service->unregisterListener(1, 1, &r);
        // Lets the release finish before the listener goes. Otherwise the old binder could still
        // be alive when the next round makes its listener, and an address could not be used again.
        waitIdle();
    }
}

TEST_F(Capture, ServicesReleaseListenersTheyDrop) {
    auto host = host::binder::hostProcess();
    // The host may own other local binders, so the checks below compare against this count instead
    // of zero.
    size_t before = host::binder::liveLocalObjects(host);
    auto service = connect<ao::IAOService>(Service::Ao);
    {
        auto listener = ndk::SharedRefBase::make<AoListener>("x", &journal);
        EXPECT_EQ(registerAo(service, listener), "L1");
    }
    // The test's own reference is gone, so what keeps this one object alive is the service's hold
    // on it.
    EXPECT_EQ(host::binder::liveLocalObjects(host), before + 1);
    int32_t r = 0;
    service->unregisterListener(1, 1, &r);
    // The host learns of the release later, on one of its binder threads.
    waitIdle();
    EXPECT_EQ(host::binder::liveLocalObjects(host), before);
}

}  // namespace
}  // namespace vok::test
