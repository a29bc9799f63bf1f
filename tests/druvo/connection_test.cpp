// How the library finds the camera always-on service, waits for it and links to its death, seen
// through the first calls of the entry points.
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <host/binder_control.h>

#include <functional>

#include "druvo_test.h"

namespace vok::test::druvo {
namespace {

using ::testing::ElementsAreArray;

struct EntryPoint {
    const char* name;
    std::function<int32_t(DruvoEntryPoints&)> call;
    const char* trace;  // "" for the one that writes no trace lines
};

void PrintTo(const EntryPoint& e, std::ostream* os) {
    *os << e.name;
}

const EntryPoint kEntryPoints[] = {
        {"GetCapabilities",
         [](DruvoEntryPoints& d) {
             std::vector<int32_t> out = {7};
             d.getCapabilities(out);
             // Untouched when the service is not reachable.
             return out == std::vector<int32_t>{7} ? kVokDruvoRefused : 0;
         },
         "VokDruvoGetCapabilities"},
        {"RegisterClient", [](DruvoEntryPoints& d) { return d.registerClient({}, 1); },
         "VokDruvoRegisterClientNoLock"},
        {"UnregisterClient", [](DruvoEntryPoints& d) { return d.unregisterClient(1); },
         "VokDruvoUnregisterClient"},
        {"SendCommonData", [](DruvoEntryPoints& d) { return d.sendCommonData(1, 2); }, ""},
};

std::vector<std::string> opening(const EntryPoint& e) {
    if (*e.trace == '\0') return {};
    return {infoLine(std::string(e.trace) + " +")};
}

class Unreachable : public DruvoTest, public ::testing::WithParamInterface<EntryPoint> {};

// Nothing is kept of a failed connection: the next call tries again, with the same lines and
// without the exit line.
TEST_P(Unreachable, NotDeclared) {
    device().undeclare(Service::Druvo);
    device().clearCapture();
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(GetParam().call(druvo()), kVokDruvoRefused);
        EXPECT_THAT(druvoTimeline(),
                    ElementsAreArray(concat({opening(GetParam()),
                                             {errorLine("druvo aidl getService failed !"),
                                              errorLine("druvo getService failed !")}})));
        device().clearCapture();
    }
}

// 60 look-ups, each followed by its line and a half-second pause, the last one included.
TEST_P(Unreachable, NeverRegistered) {
    ASSERT_TRUE(device().kill(Service::Druvo));
    device().clearCapture();
    EXPECT_EQ(GetParam().call(druvo()), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(concat({opening(GetParam()),
                                         lookupsGivingUp(),
                                         {errorLine("druvo getService failed !")}})));
}

INSTANTIATE_TEST_SUITE_P(Druvo, Unreachable, ::testing::ValuesIn(kEntryPoints),
                         [](const ::testing::TestParamInfo<EntryPoint>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DruvoTest, RegisteredAfterThreeLookUps) {
    ASSERT_TRUE(device().kill(Service::Druvo));
    ASSERT_TRUE(device().start(Service::Druvo, 3));
    device().clearCapture();
    EXPECT_EQ(druvo().sendCommonData(4, 5), 0);
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(std::vector<std::string>{
                        infoLine("remain rery getService count: 59"), "pause 500000",
                        infoLine("remain rery getService count: 58"), "pause 500000",
                        infoLine("remain rery getService count: 57"), "pause 500000",
                        infoLine("link to druvo aidl service 0"), "svc druvo getCapabilities()",
                        "svc druvo sendCommonData(4, 5)"}));
}

// The service manager still answers with the instance that died, whose death this process was
// already told through a proxy that another holder here keeps: the link is refused as dead, and
// that answer counts as a failed look-up, so the wrapper ends on the new instance, watched.
TEST_F(DruvoTest, DeadObjectLinkCountsAsAFailedLookUp) {
    connect();
    const std::string instance = host::device::instanceName(Service::Druvo);
    ndk::SpAIBinder kept(AServiceManager_checkService(instance.c_str()));
    ASSERT_NE(kept.get(), nullptr);
    host::binder::serveStaleLookups(instance, 2);
    ASSERT_TRUE(device().kill(Service::Druvo));
    ASSERT_TRUE(device().start(Service::Druvo));
    device().clearCapture();

    EXPECT_EQ(druvo().capabilities(), std::vector<int32_t>({1, 2, 3, 1, 2, 3}));
    EXPECT_THAT(
            druvoTimeline(),
            ElementsAreArray(std::vector<std::string>{
                    infoLine("VokDruvoGetCapabilities +"), infoLine("link to druvo aidl service 1"),
                    infoLine("remain rery getService count: 59"), "pause 500000",
                    infoLine("link to druvo aidl service 1"),
                    infoLine("remain rery getService count: 58"), "pause 500000",
                    infoLine("link to druvo aidl service 0"), "svc druvo getCapabilities()",
                    infoLine("VokDruvoGetCapabilities -")}));

    // Watched: the next death starts a recovery.
    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Druvo));
    EXPECT_THAT(druvoTimeline(), ::testing::Contains(diedLine()));
}

}  // namespace
}  // namespace vok::test::druvo
