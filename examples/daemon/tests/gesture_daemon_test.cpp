// The daemon against the simulated device: the four fake services, each in its own simulated
// process, which the tests kill and restart; the library's half-second look-up pauses are
// intercepted and take no time.
#include <VokClient.h>
#include <gtest/gtest.h>
#include <host/device.h>
#include <host/pause.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GestureDaemon.h"

namespace gesture {

// "motion 5 face 0" in failures.
void PrintTo(const Wake& wake, std::ostream* os) {
    *os << sourceName(wake.source) << " " << wake.value << " face " << wake.faceResult;
}

}  // namespace gesture

namespace {

using gesture::Source;
using gesture::Wake;
using host::device::Device;
using host::device::Service;

// The one device of the whole program, as a daemon has one device for its life: the library
// stays loaded and keeps its connections from test to test. main() builds it.
Device* gDevice = nullptr;

// One source of wakes: the service behind it and how that service reports a gesture.
struct Gesture {
    const char* name;
    Service service;
    Source source;
    int32_t value;  // what the wake reports
    // Has the running service report the gesture; the number of callbacks it made.
    std::function<int(Device&, const gesture::Config&)> report;
    const char* tag;         // the library's log tag for the service
    const char* registered;  // its line when the service's registration brings the records back
};

void PrintTo(const Gesture& gesture, std::ostream* os) {
    *os << gesture.name;
}

const Gesture kGestures[] = {
        {"Ao", Service::Ao, Source::Ao, 42,
         [](Device& device, const gesture::Config& config) {
             return device.aoDone(static_cast<int32_t>(config.aoPipeline), 42, "lift");
         },
         "vok_zantu-ao", "ao Service registered, start recover !"},
        {"Camera", Service::Druvo, Source::Camera, 6,
         [](Device& device, const gesture::Config& config) {
             return device.druvoEvent(static_cast<int32_t>(config.cameraClientType), 6, {1}, {2});
         },
         "vok_zantu-druvo", "druvo Service registered, start recover !"},
        {"Motion", Service::Motion, Source::Motion, 5,
         [](Device& device, const gesture::Config& config) {
             return device.motionEvent(config.motionType, {1, 2});
         },
         "vok_zantu-motion", "motion Service registered, start recover !"},
};

// Waits for the wakes the daemon tells of: a gesture reported to it must arrive while the test
// waits, so the bound only turns a hang into a failure.
class WakeWaiter {
  public:
    void onWake(const Wake& wake) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(wake);
        changed.notify_all();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return seen.size() >= count; });
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Wake> seen;
};

// Each test starts from the device as it was built and leaves the library holding nothing, so
// that the tests pass in any order in one process.
class GestureDaemonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device().resetServices();
        configuration.onWake = [waiter = wakeWaiter](const Wake& wake) { waiter->onWake(wake); };
        running = std::make_unique<gesture::Daemon>(configuration);
    }

    void TearDown() override {
        // Every service up again, so that the daemon's stop reaches them and the library keeps
        // no record for the next test.
        device().resetServices();
        running.reset();
        Device::waitIdle();
    }

    static Device& device() { return *gDevice; }
    const gesture::Config& config() const { return configuration; }
    gesture::Daemon& daemon() { return *running; }
    void destroyDaemon() { running.reset(); }
    WakeWaiter& waiter() { return *wakeWaiter; }

    // The face command a wake of source with value sends.
    std::pair<int32_t, std::vector<uint8_t>> faceCommand(Source source, int32_t value) const {
        return {configuration.faceWakeCommand,
                {static_cast<uint8_t>(source), static_cast<uint8_t>(value)}};
    }

    // The log lines of tag, in order.
    static std::vector<std::string> lines(const char* tag) {
        std::vector<std::string> texts;
        for (const host::device::LogLine& line : device().logLines()) {
            if (line.tag == tag) texts.push_back(line.text);
        }
        return texts;
    }

  private:
    gesture::Config configuration;
    std::shared_ptr<WakeWaiter> wakeWaiter = std::make_shared<WakeWaiter>();
    std::unique_ptr<gesture::Daemon> running;
};

TEST_F(GestureDaemonTest, StartRegistersWithTheServices) {
    ASSERT_EQ(daemon().start(), kVokOk);
    EXPECT_EQ(device().aoListeners(static_cast<int32_t>(config().aoPipeline)).size(), 1u);
    ASSERT_EQ(device().druvoClients().size(), 1u);
    EXPECT_EQ(device().druvoClients()[0].clientType,
              static_cast<int32_t>(config().cameraClientType));
    // The motion service calls the latest of the callbacks it was given.
    EXPECT_FALSE(device().motionCallbacks().empty());
    EXPECT_TRUE(daemon().wakes().empty());
}

// A service the device does not declare fails the start at once, with that service's code.
TEST_F(GestureDaemonTest, StartReportsAServiceTheDeviceDoesNotDeclare) {
    const struct {
        Service service;
        int32_t result;
    } cases[] = {
            {Service::Ao, kVokAoUnreachable},
            {Service::Druvo, kVokDruvoRefused},
            {Service::Motion, kVokMotionUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::device::serviceName(c.service));
        // The library's connection goes with the service; with nothing recorded no recovery
        // connects again.
        device().undeclare(c.service);
        ASSERT_TRUE(device().kill(c.service));
        EXPECT_EQ(daemon().start(), c.result);
        device().resetServices();
        daemon().stop();
    }
}

TEST_F(GestureDaemonTest, StopLeavesNothingRegisteredAndIgnoresLaterEvents) {
    ASSERT_EQ(daemon().start(), kVokOk);
    EXPECT_EQ(daemon().stop(), kVokOk);
    EXPECT_TRUE(device().aoListeners(static_cast<int32_t>(config().aoPipeline)).empty());
    EXPECT_TRUE(device().druvoClients().empty());
    for (const Gesture& gesture : kGestures) gesture.report(device(), config());
    Device::waitIdle();
    EXPECT_TRUE(daemon().wakes().empty());
    EXPECT_TRUE(device().faceCommands().empty());
}

// The library gives no moment after which a callable is not called any more. Here the AO
// service keeps the listener after a refused unregistration and calls it once the daemon is
// gone: the callable holds what it uses, so nothing freed is reached (ASan checks it).
TEST_F(GestureDaemonTest, CallableThatOutlivesTheDaemonTouchesNothingFreed) {
    ASSERT_EQ(daemon().start(), kVokOk);
    ASSERT_TRUE(device().setAnswer(Service::Ao, "unregisterListener", host::device::Answer::ok(5)));
    EXPECT_EQ(daemon().stop(), 5);
    destroyDaemon();
    EXPECT_EQ(device().aoDone(static_cast<int32_t>(config().aoPipeline), 42, "late"), 1);
    Device::waitIdle();
    EXPECT_TRUE(device().faceCommands().empty());

    ASSERT_TRUE(device().resetAnswer(Service::Ao, "unregisterListener"));
    EXPECT_EQ(VokAoUnregisterListener(config().aoPipeline, config().aoListener), kVokOk);
}

class GestureSourceTest : public GestureDaemonTest, public ::testing::WithParamInterface<Gesture> {
  protected:
    const Gesture& gesture() const { return GetParam(); }
    Wake expectedWake() const { return Wake{gesture().source, gesture().value, kVokOk}; }
    // The gesture is reported, reaches the daemon and goes on to the face service.
    void expectWake() {
        const size_t before = daemon().wakes().size();
        ASSERT_EQ(gesture().report(device(), config()), 1);
        Device::waitIdle();
        std::vector<Wake> wakes = daemon().wakes();
        ASSERT_EQ(wakes.size(), before + 1);
        EXPECT_EQ(wakes.back(), expectedWake());
        ASSERT_FALSE(device().faceCommands().empty());
        EXPECT_EQ(device().faceCommands().back(), faceCommand(gesture().source, gesture().value));
    }
};

TEST_P(GestureSourceTest, GestureWakesThroughTheFaceService) {
    ASSERT_EQ(daemon().start(), kVokOk);
    expectWake();
}

TEST_P(GestureSourceTest, RestartOfTheServiceKeepsGesturesComing) {
    ASSERT_EQ(daemon().start(), kVokOk);
    ASSERT_TRUE(device().restart(gesture().service));
    expectWake();
    // A face service that restarts meanwhile is simply looked up again.
    ASSERT_TRUE(device().restart(Service::Face));
    expectWake();
}

// The service dies and is not back within the look-ups (about 10 s, 30 s for the camera
// always-on service, here without waiting): the library keeps the records and registers them
// again as soon as the service is registered, without any call from the daemon.
TEST_P(GestureSourceTest, ServiceAwayPastTheLookupsComesBackOnItsOwn) {
    ASSERT_EQ(daemon().start(), kVokOk);
    ASSERT_TRUE(device().kill(gesture().service));
    EXPECT_FALSE(device().isRunning(gesture().service));
    device().clearCapture();

    ASSERT_TRUE(device().start(gesture().service));
    Device::waitIdle();
    std::vector<std::string> seen = lines(gesture().tag);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), gesture().registered);
    expectWake();
}

INSTANTIATE_TEST_SUITE_P(Sources, GestureSourceTest, ::testing::ValuesIn(kGestures),
                         [](const ::testing::TestParamInfo<Gesture>& info) {
                             return std::string(info.param.name);
                         });

// A recovery holds its binder thread while it waits in its look-ups. The gesture of another
// service, reported during the AO recovery's first pause, reaches the daemon while that
// recovery still waits: the pool has a thread for it.
TEST_F(GestureDaemonTest, GestureOfAnotherServiceArrivesWhileARecoveryWaits) {
    ASSERT_EQ(daemon().start(), kVokOk);
    std::atomic<bool> arrived{false};
    host::pause::atPause(1, [&] {
        device().motionEvent(config().motionType, {});
        arrived = waiter().waitFor(1);
    });
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_TRUE(arrived);
    EXPECT_EQ(daemon().wakes().size(), 1u);

    ASSERT_TRUE(device().start(Service::Ao));
    Device::waitIdle();
    ASSERT_EQ(kGestures[0].report(device(), config()), 1);
    Device::waitIdle();
    EXPECT_EQ(daemon().wakes().size(), 2u);
}

}  // namespace

// The pool first, as in the daemon's own main(), then the one device of the whole program.
int main(int argc, char** argv) {
    gesture::startBinderThreadPool();
    ::testing::InitGoogleTest(&argc, argv);
    Device device;
    gDevice = &device;
    const int status = RUN_ALL_TESTS();
    Device::waitIdle();
    return status;
}
