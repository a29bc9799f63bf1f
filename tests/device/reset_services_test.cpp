// Device::resetServices: whatever a test changed on the device is as the constructor made it
// again, seen from the host process through the generated proxies.
#include <android/log.h>
#include <gmock/gmock.h>
#include <host/device_test.h>
#include <host/log_capture.h>
#include <host/pause.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.h"

namespace vok::test {
namespace {

using host::device::Answer;
using host::device::Device;
using host::device::DeviceTest;
using host::device::DruvoClient;
using host::device::instanceName;
using host::device::kServices;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a test changes and how the fresh state shows.
struct Change {
    const char* name;
    std::function<void(Device&, Journal&)> make;
    // Called after the reset; adds failures where the change is still there.
    std::function<void(Device&, Journal&)> expectGone;
};

void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

std::shared_ptr<AoListener> aoListener(Journal& journal) {
    return ndk::SharedRefBase::make<AoListener>("ao", &journal);
}

int32_t aoInit(const char* param) {
    int32_t result = -1;
    auto service = connect<ao::IAOService>(Service::Ao);
    if (service == nullptr) return -1000;
    ndk::ScopedAStatus status = service->init(param, &result);
    return status.isOk() ? result : -2000 - status.getExceptionCode();
}

int64_t druvoHandle(Journal& journal) {
    auto service = connect<druvo::IDRUVOService>(Service::Druvo);
    druvo::DRUVOClientHandleType handle;
    int32_t result = -1;
    auto callback = ndk::SharedRefBase::make<DruvoListener>("druvo", &journal);
    if (service == nullptr || !service->registerClient(callback, 1, "0", &handle, &result).isOk()) {
        return -1;
    }
    return handle.handle;
}

// A callback the device sees for the first time gets L1 again.
void expectNumberingFromOne(Device& device, Journal& journal) {
    auto service = connect<ao::IAOService>(Service::Ao);
    ASSERT_NE(service, nullptr);
    int32_t result = -1;
    EXPECT_TRUE(service->registerListener(aoListener(journal), 3, 1, 0, &result).isOk());
    EXPECT_THAT(device.serviceCallLines(), ElementsAre("svc ao registerListener(L1, 3, 1, 0)"));
}

const Change kChanges[] = {
        {"Answer", [](Device& d, Journal&) { d.setAnswer(Service::Ao, "init", Answer::fail()); },
         [](Device&, Journal&) { EXPECT_EQ(aoInit("x"), 0); }},
        {"Nested", [](Device& d, Journal&) { d.setNested(Service::Ao, true); },
         [](Device& d, Journal& journal) {
             expectNumberingFromOne(d, journal);
             Device::waitIdle();
             EXPECT_THAT(journal.lines(), IsEmpty());
         }},
        {"KeptCallbacks",
         [](Device&, Journal& journal) {
             int32_t result = -1;
             connect<ao::IAOService>(Service::Ao)
                     ->registerListener(aoListener(journal), 3, 1, 0, &result);
             druvoHandle(journal);
             connect<motion::IMotion>(Service::Motion)
                     ->registerCallback(
                             ndk::SharedRefBase::make<MotionListener>("motion", &journal), &result);
         },
         [](Device& d, Journal&) {
             EXPECT_THAT(d.aoListeners(3), IsEmpty());
             EXPECT_THAT(d.druvoClients(), IsEmpty());
             EXPECT_THAT(d.motionCallbacks(), IsEmpty());
             EXPECT_EQ(d.aoDone(3, 1, "late"), 0);
         }},
        {"FaceCommands",
         [](Device&, Journal&) {
             int32_t result = -1;
             connect<face::IBiometricsFaceRecognize>(Service::Face)->sendCommand(1, {2}, &result);
         },
         [](Device& d, Journal&) { EXPECT_THAT(d.faceCommands(), IsEmpty()); }},
        {"Capture", [](Device&, Journal&) { aoInit("x"); },
         [](Device& d, Journal&) { EXPECT_THAT(d.timeline(), IsEmpty()); }},
        {"CallbackNumbering",
         [](Device&, Journal& journal) {
             int32_t result = -1;
             auto service = connect<ao::IAOService>(Service::Ao);
             service->registerListener(aoListener(journal), 4, 1, 0, &result);
             service->registerListener(aoListener(journal), 5, 1, 0, &result);
         },
         expectNumberingFromOne},
        {"DruvoSettings",
         [](Device& d, Journal&) {
             d.setDruvoCapabilities(std::vector<int32_t>{9});
             d.setDruvoHandleStart(50);
         },
         [](Device&, Journal& journal) {
             std::vector<druvo::DRUVOCapability> capabilities;
             ASSERT_TRUE(connect<druvo::IDRUVOService>(Service::Druvo)
                                 ->getCapabilities(&capabilities)
                                 .isOk());
             std::vector<int32_t> types;
             for (const auto& capability : capabilities) types.push_back(capability.clientType);
             EXPECT_THAT(types, ElementsAre(1, 2, 3));
             EXPECT_EQ(druvoHandle(journal), 1);
         }},
        {"KillTrap", [](Device& d, Journal&) { d.killOn(Service::Ao, "init"); },
         [](Device& d, Journal&) {
             EXPECT_EQ(aoInit("x"), 0);
             EXPECT_TRUE(d.isRunning(Service::Ao));
         }},
        {"KillAtLink", [](Device& d, Journal&) { d.killAtLink(Service::Motion); },
         [](Device& d, Journal&) {
             EXPECT_NE(connect<motion::IMotion>(Service::Motion), nullptr);
             EXPECT_TRUE(d.isRunning(Service::Motion));
         }},
        {"HiddenLookups",
         [](Device& d, Journal&) {
             d.kill(Service::Ao);
             d.start(Service::Ao, 5);
         },
         [](Device&, Journal&) { EXPECT_NE(lookUp(Service::Ao).get(), nullptr); }},
        {"StaleLookups", [](Device& d, Journal&) { d.restartStale(Service::Druvo, 5); },
         [](Device&, Journal&) {
             EXPECT_NE(connect<druvo::IDRUVOService>(Service::Druvo), nullptr);
         }},
        {"Stopped",
         [](Device& d, Journal&) {
             for (Service service : kServices) d.kill(service);
         },
         [](Device& d, Journal&) {
             for (Service service : kServices) EXPECT_TRUE(d.isRunning(service));
         }},
        {"Undeclared",
         [](Device& d, Journal&) {
             for (Service service : kServices) d.undeclare(service);
         },
         [](Device& d, Journal&) {
             for (Service service : kServices) {
                 EXPECT_TRUE(d.isDeclared(service));
                 EXPECT_TRUE(AServiceManager_isDeclared(instanceName(service).c_str()));
             }
         }},
        {"Impostor", [](Device& d, Journal&) { d.impostor(Service::Face); },
         [](Device&, Journal&) {
             EXPECT_NE(connect<face::IBiometricsFaceRecognize>(Service::Face), nullptr);
         }},
        {"RefusedNotifications",
         [](Device&, Journal&) {
             host::binder::refuseServiceNotifications(instanceName(Service::Ao), true);
         },
         [](Device&, Journal&) {
             static const std::string instance = instanceName(Service::Ao);
             AServiceManager_NotificationRegistration* registration =
                     AServiceManager_registerForServiceNotifications(
                             instance.c_str(),
                             [](const char*, AIBinder* binder, void*) {
                                 AIBinder_decStrong(binder);
                             },
                             nullptr);
             EXPECT_NE(registration, nullptr);
             AServiceManager_NotificationRegistration_delete(registration);
             Device::waitIdle();
         }},
        {"PauseAction",
         [](Device&, Journal& journal) {
             host::pause::atPause(1, [&journal] { journal.add("paused"); });
         },
         [](Device&, Journal& journal) {
             usleep(1);
             EXPECT_THAT(journal.lines(), IsEmpty());
         }},
        {"TimeScale", [](Device&, Journal&) { host::pause::setTimeScale(2); },
         [](Device&, Journal&) { EXPECT_EQ(host::pause::timeScale(), 0); }},
        {"LogPriority",
         [](Device&, Journal&) { host::log::setMinimumPriority(ANDROID_LOG_SILENT); },
         [](Device& d, Journal&) {
             __android_log_print(ANDROID_LOG_VERBOSE, "vok_zantu-ao", "still written");
             EXPECT_THAT(d.timeline(), ElementsAre("V/vok_zantu-ao: still written"));
         }},
};

class ResetServices : public DeviceTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ResetServices, UndoesTheChange) {
    Journal journal;
    GetParam().make(device(), journal);
    Device::waitIdle();
    device().resetServices();
    GetParam().expectGone(device(), journal);
    // Nothing may still call into the journal once it is gone.
    Device::waitIdle();
}

INSTANTIATE_TEST_SUITE_P(Changes, ResetServices, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

// A death held back when the reset comes is delivered, as it would have been; the new
// instance is already there by then.
TEST_F(DeviceTest, ResetServicesDeliversHeldDeaths) {
    DeathWatch watch(lookUp(Service::Ao));
    ASSERT_EQ(watch.link(), STATUS_OK);
    watch.checkOnDeath(Service::Ao);
    ASSERT_TRUE(device().kill(Service::Ao, Device::Kill::Hold));
    EXPECT_EQ(watch.deaths(), 0);
    device().resetServices();
    EXPECT_EQ(watch.deaths(), 1);
    EXPECT_NE(watch.seenOnDeath().get(), nullptr);
    EXPECT_THAT(device().timeline(), IsEmpty());
}

// The instances are new ones: a binder the test held of the old one is dead.
TEST_F(DeviceTest, ResetServicesStartsNewInstances) {
    for (Service service : kServices) {
        SCOPED_TRACE(host::device::serviceName(service));
        ndk::SpAIBinder before = lookUp(service);
        device().resetServices();
        EXPECT_EQ(AIBinder_ping(before.get()), STATUS_DEAD_OBJECT);
        ndk::SpAIBinder after = lookUp(service);
        ASSERT_NE(after.get(), nullptr);
        EXPECT_EQ(AIBinder_ping(after.get()), STATUS_OK);
    }
}

}  // namespace
}  // namespace vok::test
