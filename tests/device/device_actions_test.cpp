// The device's actions, seen from the host process through the generated proxies.
#include <gmock/gmock.h>
#include <host/device_test.h>
#include <host/pause.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support.h"

namespace vok::test {
namespace {

using host::device::Device;
using host::device::DeviceTest;
using host::device::kServices;
using host::device::serviceName;
using ::testing::ElementsAre;

// The cases check an action from several sides: lookUp shows what the service manager answers,
// connect also requires the right interface and gives null otherwise, and DeathWatch counts the
// death notifications that arrived.
class DeviceActions : public DeviceTest {};

TEST_F(DeviceActions, AllFourAreDeclaredAndRunningOfTheirOwnInterface) {
    for (Service service : kServices) {
        SCOPED_TRACE(serviceName(service));
        EXPECT_TRUE(AServiceManager_isDeclared(host::device::instanceName(service).c_str()));
        EXPECT_TRUE(device().isRunning(service));
        ndk::SpAIBinder binder = lookUp(service);
        ASSERT_NE(binder.get(), nullptr);
        // A remote binder is one served by another process, not an object of the test's own.
        EXPECT_TRUE(AIBinder_isRemote(binder.get()));
    }
    // The interface is a template argument, so these checks cannot join the loop.
    EXPECT_NE(connect<ao::IAOService>(Service::Ao), nullptr);
    EXPECT_NE(connect<druvo::IDRUVOService>(Service::Druvo), nullptr);
    EXPECT_NE(connect<motion::IMotion>(Service::Motion), nullptr);
    EXPECT_NE(connect<face::IBiometricsFaceRecognize>(Service::Face), nullptr);
}

TEST_F(DeviceActions, EachServiceRunsInItsOwnProcess) {
    std::vector<pid_t> pids;
    for (Service service : kServices)
        pids.push_back(host::binder::processPid(device().process(service)));
    // std::unique drops only neighbouring duplicates, so the pids are sorted first. It returns the
    // end when all of them differ.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(std::unique(pids.begin(), pids.end()), pids.end());
    EXPECT_EQ(std::find(pids.begin(), pids.end(), getpid()), pids.end());
}

TEST_F(DeviceActions, StartAfterLookupsIsFoundOnlyAfterThatManyFailures) {
    for (int hidden : {0, 1, 3}) {
        SCOPED_TRACE(hidden);
        // The round before left the service running, and start does nothing for a running service.
        ASSERT_TRUE(device().kill(Service::Motion));
        EXPECT_EQ(lookUp(Service::Motion).get(), nullptr);
        ASSERT_TRUE(device().start(Service::Motion, hidden));
        // With hidden at 3, three look-ups find nothing and the fourth, made by connect, gets the
        // service.
        for (int i = 0; i < hidden; ++i) EXPECT_EQ(lookUp(Service::Motion).get(), nullptr);
        EXPECT_NE(connect<motion::IMotion>(Service::Motion), nullptr);
    }
}

TEST_F(DeviceActions, StartOfARunningServiceDoesNothing) {
    pid_t before = host::binder::processPid(device().process(Service::Ao));
    EXPECT_FALSE(device().start(Service::Ao));
    // The same pid shows that the running instance was left alone, not replaced.
    EXPECT_EQ(host::binder::processPid(device().process(Service::Ao)), before);
}

// A pause action may start a service on one thread while a caller starts it on another: one
// instance comes up, not two under one name.
TEST_F(DeviceActions, StartsAtOnceLaunchOneInstance) {
    // Whether the two starts really overlap depends on timing, so the race is tried several times.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(device().kill(Service::Motion));
        std::mutex mutex;
        std::condition_variable go;
        bool ready = false;
        std::atomic<int> started{0};
        auto starter = [&] {
            {
                // Holds both threads back until they can go together. The inner block drops the
                // lock before start, or this mutex would itself make the starts take turns.
                std::unique_lock<std::mutex> lock(mutex);
                go.wait(lock, [&] { return ready; });
            }
            if (device().start(Service::Motion)) ++started;
        };
        std::thread first(starter);
        std::thread second(starter);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        go.notify_all();
        first.join();
        second.join();
        // Checked only after both joins: a failed assertion returns at once, and destroying a
        // thread not yet joined ends the process.
        ASSERT_EQ(started.load(), 1) << "round " << round;
    }
}

TEST_F(DeviceActions, KillReturnsOnceTheDeathWasHandled) {
    auto service = connect<ao::IAOService>(Service::Ao);
    DeathWatch watch(service->asBinder());
    ASSERT_EQ(watch.link(), STATUS_OK);

    ASSERT_TRUE(device().kill(Service::Ao));

    // Read with no wait in between, since kill by default returns only after the notification was
    // handled.
    EXPECT_EQ(watch.deaths(), 1);
    EXPECT_FALSE(device().isRunning(Service::Ao));
    EXPECT_EQ(lookUp(Service::Ao).get(), nullptr);
    int32_t result = 0;
    // The proxy outlives its service, and calls through it fail with a dead-object status.
    EXPECT_EQ(service->init("3", &result).getStatus(), STATUS_DEAD_OBJECT);
    EXPECT_FALSE(device().kill(Service::Ao));
}

TEST_F(DeviceActions, KillWithHeldNotificationsDeliversThemOnRelease) {
    auto service = connect<druvo::IDRUVOService>(Service::Druvo);
    DeathWatch watch(service->asBinder());
    ASSERT_EQ(watch.link(), STATUS_OK);

    ASSERT_TRUE(device().kill(Service::Druvo, Device::Kill::Hold));
    // The service is already gone here; only the news of its death is held back until release().
    EXPECT_EQ(watch.deaths(), 0);
    EXPECT_FALSE(device().isRunning(Service::Druvo));

    device().release();
    EXPECT_EQ(watch.deaths(), 1);
}

TEST_F(DeviceActions, RestartRegistersTheNewInstanceBeforeTheDeathIsDelivered) {
    ndk::SpAIBinder old = lookUp(Service::Ao);
    DeathWatch watch(old);
    ASSERT_EQ(watch.link(), STATUS_OK);
    watch.checkOnDeath(Service::Ao);

    ASSERT_TRUE(device().restart(Service::Ao));

    EXPECT_EQ(watch.deaths(), 1);
    ndk::SpAIBinder seen = watch.seenOnDeath();
    ASSERT_NE(seen.get(), nullptr);
    // The old binder is still held, so its address cannot have been given to the new one and
    // comparing pointers is sound.
    EXPECT_NE(seen.get(), old.get());
    EXPECT_TRUE(AIBinder_isAlive(seen.get()));
    EXPECT_NE(ao::IAOService::fromBinder(seen), nullptr);
}

TEST_F(DeviceActions, RestartOfAStoppedServiceDoesNothing) {
    ASSERT_TRUE(device().kill(Service::Face));
    // A restart needs a running instance; without one it reports false and starts nothing.
    EXPECT_FALSE(device().restart(Service::Face));
    EXPECT_FALSE(device().isRunning(Service::Face));
}

TEST_F(DeviceActions, ImpostorIsFoundButIsNotOfTheInterface) {
    for (Service service : kServices) {
        SCOPED_TRACE(serviceName(service));
        device().impostor(service);
        // An impostor does not count as the service running, although the manager hands out a live
        // binder for the name.
        EXPECT_FALSE(device().isRunning(service));
        ndk::SpAIBinder binder = lookUp(service);
        ASSERT_NE(binder.get(), nullptr);
        EXPECT_TRUE(AIBinder_isAlive(binder.get()));
    }
    EXPECT_EQ(connect<ao::IAOService>(Service::Ao), nullptr);
    EXPECT_EQ(connect<druvo::IDRUVOService>(Service::Druvo), nullptr);
    EXPECT_EQ(connect<motion::IMotion>(Service::Motion), nullptr);
    EXPECT_EQ(connect<face::IBiometricsFaceRecognize>(Service::Face), nullptr);
}

TEST_F(DeviceActions, StartReplacesTheImpostor) {
    device().impostor(Service::Motion);
    // Returns true because an impostor is not a running instance; over a real one, start would
    // return false.
    ASSERT_TRUE(device().start(Service::Motion));
    EXPECT_NE(connect<motion::IMotion>(Service::Motion), nullptr);
}

TEST_F(DeviceActions, KillAtLinkDiesRightAfterTheInterfaceCheck) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "hold" : "no hold");
        // The first round ends with the service dead, so the second has to start it again.
        if (!device().isRunning(Service::Ao)) {
            ASSERT_TRUE(device().start(Service::Ao));
        }
        // Only arms the kill. The service goes on running until a connect checks its interface.
        ASSERT_TRUE(device().killAtLink(Service::Ao, hold));
        // A look-up alone checks no interface.
        EXPECT_NE(lookUp(Service::Ao).get(), nullptr);
        EXPECT_TRUE(device().isRunning(Service::Ao));

        // The proxy comes back valid although its service has died by the time connect returns,
        // which puts the death between connecting and linking.
        auto service = connect<ao::IAOService>(Service::Ao);
        ASSERT_NE(service, nullptr);
        EXPECT_FALSE(device().isRunning(Service::Ao));
        DeathWatch watch(service->asBinder());
        EXPECT_EQ(watch.link(), STATUS_OK);
        waitIdle();
        EXPECT_EQ(watch.deaths(), hold ? 0 : 1);
        // In the round without hold there is nothing left to deliver, so the count stays at 1.
        device().release();
        EXPECT_EQ(watch.deaths(), 1);
    }
}

// The first two connects find nothing because of the hidden look-ups, and they do not use up the
// armed kill. The third finds the service and sets it off.
TEST_F(DeviceActions, KillAtLinkWaitsForTheNextLookUpThatFindsTheService) {
    ASSERT_TRUE(device().kill(Service::Ao));
    ASSERT_TRUE(device().start(Service::Ao, 2));
    ASSERT_TRUE(device().killAtLink(Service::Ao));
    EXPECT_EQ(connect<ao::IAOService>(Service::Ao), nullptr);
    EXPECT_EQ(connect<ao::IAOService>(Service::Ao), nullptr);
    EXPECT_TRUE(device().isRunning(Service::Ao));
    EXPECT_NE(connect<ao::IAOService>(Service::Ao), nullptr);
    EXPECT_FALSE(device().isRunning(Service::Ao));
}

// The manager answers with the dead instance's binder for the given number of look-ups, with a
// new instance registered meanwhile (restart) or none (kill).
TEST_F(DeviceActions, StaleLookUpsAnswerWithTheDeadInstance) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "kill");
        // The restart round comes second and needs an instance, which the kill round took away.
        if (!device().isRunning(Service::Ao)) {
            ASSERT_TRUE(device().start(Service::Ao));
        }
        // The binder looked up here is let go at the end of the statement, so a later binder could
        // have its address. The object id is what gets compared.
        const uint64_t dead = host::binder::objectId(lookUp(Service::Ao).get());
        ASSERT_TRUE(restart ? device().restartStale(Service::Ao, 2)
                            : device().killStale(Service::Ao, 2));
        EXPECT_EQ(device().isRunning(Service::Ao), restart);
        for (int i = 0; i < 2; ++i) {
            ndk::SpAIBinder binder = lookUp(Service::Ao);
            EXPECT_EQ(host::binder::objectId(binder.get()), dead);
            EXPECT_EQ(AIBinder_ping(binder.get()), STATUS_DEAD_OBJECT);
        }
        // The two stale answers are used up, so this third look-up shows the present state: the
        // new instance after a restart, null after a kill.
        ndk::SpAIBinder next = lookUp(Service::Ao);
        EXPECT_EQ(next.get() != nullptr, restart);
        if (restart) {
            EXPECT_NE(host::binder::objectId(next.get()), dead);
        }
    }
    ASSERT_TRUE(device().kill(Service::Face));
    // With no running instance to end, both stale actions report false.
    EXPECT_FALSE(device().killStale(Service::Face, 1));
    EXPECT_FALSE(device().restartStale(Service::Face, 1));
}

TEST_F(DeviceActions, UndeclareAndDeclareChangeOnlyTheManifest) {
    const std::string name = host::device::instanceName(Service::Face);
    device().undeclare(Service::Face);
    EXPECT_FALSE(AServiceManager_isDeclared(name.c_str()));
    EXPECT_FALSE(device().isDeclared(Service::Face));
    // The service still runs, and a look-up finds it whether or not it is declared.
    EXPECT_NE(lookUp(Service::Face).get(), nullptr);
    device().declare(Service::Face);
    EXPECT_TRUE(AServiceManager_isDeclared(name.c_str()));
    EXPECT_TRUE(device().isDeclared(Service::Face));
}

TEST_F(DeviceActions, APauseActionCanStartTheServiceAtTheNthPause) {
    ASSERT_TRUE(device().kill(Service::Ao));
    host::pause::atPause(3, [this] { device().start(Service::Ao); });
    int lookUps = 0;
    // Look-ups 0, 1 and 2 fail and each is followed by a pause; the third pause starts the
    // service, so look-up 3 succeeds. The limit of ten ends the loop if the action never runs.
    for (; lookUps < 10; ++lookUps) {
        if (lookUp(Service::Ao).get() != nullptr) break;
        usleep(500000);
    }
    EXPECT_EQ(lookUps, 3);
    EXPECT_THAT(pauses(), ElementsAre(500000u, 500000u, 500000u));
}

// The device's options come from a virtual method of the fixture, so a device set up differently
// needs a fixture of its own.
class NotRunning : public DeviceTest {
  protected:
    host::device::Options deviceOptions() const override {
        host::device::Options options;
        options.startServices = false;
        options.declareServices = false;
        return options;
    }
};

TEST_F(NotRunning, OptionsCanLeaveTheDeviceEmpty) {
    for (Service service : kServices) {
        SCOPED_TRACE(serviceName(service));
        EXPECT_FALSE(device().isRunning(service));
        EXPECT_FALSE(device().isDeclared(service));
        EXPECT_FALSE(AServiceManager_isDeclared(host::device::instanceName(service).c_str()));
        EXPECT_EQ(lookUp(service).get(), nullptr);
    }
}

}  // namespace
}  // namespace vok::test
