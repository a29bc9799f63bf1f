// How the library finds the AO service, waits for it and links to its death, seen through the
// first calls of an entry point.
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <host/binder_control.h>

#include <algorithm>
#include <functional>

#include "ao_test.h"
#include "local_service.h"

namespace vok::test::ao {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

struct ConnectionCase {
    const char* name;
    std::function<void(Device&)> prepare;
    int lookups;  // AServiceManager_checkService calls of the first call
    int32_t firstResult;
    std::vector<std::string> first;
    int32_t secondResult;
    std::vector<std::string> second;
};

void PrintTo(const ConnectionCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kReused = {infoLine("VokAoInitNoLock +"), "svc ao init(\"y\")",
                                          infoLine("VokAoInitNoLock -")};

std::vector<ConnectionCase> connectionCases() {
    return {
            {"DeclaredAndRunning",
             [](Device&) {},
             1,
             0,
             {infoLine("VokAoInitNoLock +"), infoLine("link to ao aidl service 0"),
              "svc ao init(\"x\")", infoLine("VokAoInitNoLock -")},
             0,
             kReused},
            {"NotDeclared",
             [](Device& d) { d.undeclare(Service::Ao); },
             0,
             kVokAoUnreachable,
             {infoLine("VokAoInitNoLock +"), errorLine("ao aidl getService failed !"),
              errorLine("ao getService failed !")},
             // Nothing is kept: the next call tries again.
             kVokAoUnreachable,
             {infoLine("VokAoInitNoLock +"), errorLine("ao aidl getService failed !"),
              errorLine("ao getService failed !")}},
            {"RegisteredAfterThreeLookUps",
             [](Device& d) {
                 d.kill(Service::Ao);
                 d.start(Service::Ao, 3);
             },
             4, 0,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsFailing(3),
                     {infoLine("link to ao aidl service 0"), "svc ao init(\"x\")",
                      infoLine("VokAoInitNoLock -")}}),
             0, kReused},
            {"NeverRegistered", [](Device& d) { d.kill(Service::Ao); }, 20, kVokAoUnreachable,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsGivingUp(),
                     {errorLine("ao getService failed !")}}),
             kVokAoUnreachable,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsGivingUp(),
                     {errorLine("ao getService failed !")}})},
            // Dead between its look-up and the interface check, which fails: the look-up counts
            // as absent, and the instance found later is linked.
            {"DiedBeforeTheInterfaceCheck",
             [](Device& d) {
                 Device* device = &d;
                 host::binder::onNextLookup(kInstance, [device] {
                     device->kill(Service::Ao, Device::Kill::NoWait);
                     device->start(Service::Ao, 1);
                 });
             },
             3, 0,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsFailing(2),
                     {infoLine("link to ao aidl service 0"), "svc ao init(\"x\")",
                      infoLine("VokAoInitNoLock -")}}),
             0, kReused},
            {"AnotherInterfaceUnderTheName", [](Device& d) { d.impostor(Service::Ao); }, 20,
             kVokAoUnreachable,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsGivingUp(),
                     {errorLine("ao getService failed !")}}),
             kVokAoUnreachable,
             concat({{infoLine("VokAoInitNoLock +")},
                     lookupsGivingUp(),
                     {errorLine("ao getService failed !")}})},
    };
}

class Connection : public AoTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(Connection, FirstAndSecondCall) {
    const ConnectionCase& c = GetParam();
    c.prepare(device());
    waitIdle();
    device().clearCapture();
    device().setTracing(true);

    EXPECT_EQ(ao().init("x"), c.firstResult);
    waitIdle();
    EXPECT_THAT(aoTimeline(), ElementsAreArray(c.first));
    auto traces = device().traces();
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                            [](const host::binder::TraceCall& t) {
                                return t.name == "AServiceManager_checkService";
                            }),
              c.lookups);

    device().setTracing(false);
    device().clearCapture();
    EXPECT_EQ(ao().init("y"), c.secondResult);
    waitIdle();
    EXPECT_THAT(aoTimeline(), ElementsAreArray(c.second));
}

INSTANTIATE_TEST_SUITE_P(Ao, Connection, ::testing::ValuesIn(connectionCases()),
                         [](const ::testing::TestParamInfo<ConnectionCase>& info) {
                             return std::string(info.param.name);
                         });

// A death right after the interface check comes after the look-up but before the link: the link
// is made, the call fails, and the death, once delivered, is recovered on the new instance.
TEST_F(AoTest, DeathRightAfterTheInterfaceCheckIsRecovered) {
    ASSERT_TRUE(device().killAtLink(Service::Ao, true));
    EXPECT_EQ(ao().init("x"), kVokDeadObject);
    EXPECT_THAT(
            aoTimeline(),
            ElementsAreArray({infoLine("VokAoInitNoLock +"), infoLine("link to ao aidl service 0"),
                              errorLine("Init service error !"), infoLine("VokAoInitNoLock -")}));
    ASSERT_TRUE(device().start(Service::Ao));
    device().clearCapture();

    device().release();
    EXPECT_THAT(aoTimeline(),
                ElementsAre(diedLine(), errorLine("ao Service died, start recover !"),
                            infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                            infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                            infoLine("VokAoInitNoLock -"), infoLine("VokAoCmdRecover -")));
    device().clearCapture();
    EXPECT_EQ(ao().runCommand("c", "p"), 0);
    EXPECT_THAT(aoTimeline(), ElementsAre(infoLine("VokAoRunCommandWithParams +"),
                                          "svc ao runCommandWithParams(\"c\", \"p\")",
                                          infoLine("VokAoRunCommandWithParams -")));
}

// The service manager still answers with the instance that died, whose death this process was
// already told through a proxy that another holder here keeps: the link is refused as dead, and
// that answer counts as a failed look-up, so the recovery ends on the new instance, watched.
TEST_F(AoTest, DeadObjectLinkCountsAsAFailedLookUp) {
    connect();
    ndk::SpAIBinder kept(AServiceManager_checkService(kInstance));
    ASSERT_NE(kept.get(), nullptr);
    host::binder::serveStaleLookups(kInstance, 2);
    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(std::vector<::testing::Matcher<std::string>>{
                        diedLine(), errorLine("ao Service died, start recover !"),
                        infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                        infoLine("link to ao aidl service 1"),
                        infoLine("remain rery getService count: 19"), "pause 500000",
                        infoLine("link to ao aidl service 1"),
                        infoLine("remain rery getService count: 18"), "pause 500000",
                        infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                        infoLine("VokAoInitNoLock -"), infoLine("VokAoCmdRecover -")}));

    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(aoTimeline(), ::testing::Contains(diedLine()));
}

// A link refused for another reason than a death still counts as connected, unwatched: the
// wrapper is kept and used.
TEST_F(AoTest, LinkRefusedOtherwiseStillConnects) {
    auto local = LocalAoService::replace(device());
    device().clearCapture();
    EXPECT_EQ(ao().runCommand("c", "p"), 0);
    EXPECT_EQ(ao().runCommand("c", "p"), 0);
    EXPECT_THAT(aoTimeline(), ElementsAre(infoLine("VokAoRunCommandWithParams +"),
                                          infoLine("link to ao aidl service 1"),
                                          infoLine("VokAoRunCommandWithParams -"),
                                          infoLine("VokAoRunCommandWithParams +"),
                                          infoLine("VokAoRunCommandWithParams -")));
    EXPECT_EQ(local->commands.load(), 2);
}

// The death line shows the address of the wrapper whose service died, and the link's cookie is
// an object of its own, which outlives the wrapper until binder is done with the link.
TEST_F(AoTest, DeathLineShowsTheWrapperAndTheCookieIsItsOwn) {
    device().setTracing(true);
    ASSERT_EQ(ao().init("x"), 0);
    std::string cookie;
    for (const auto& t : device().traces()) {
        if (t.name == "AIBinder_linkToDeath") cookie = t.args.substr(t.args.rfind(", ") + 2);
    }
    ASSERT_FALSE(cookie.empty());
    device().setTracing(false);
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Ao));
    auto log = aoLog();
    ASSERT_GE(log.size(), 2u);
    const std::string died = log[0].text;
    ASSERT_THAT(died, MatchesRegex("ao Service \\[0x[0-9a-f]+\\] died !"));
    EXPECT_EQ(died.find(cookie), std::string::npos);
    EXPECT_EQ(log[1], errorLogLine("ao Service died, start recover !"));
}

}  // namespace
}  // namespace vok::test::ao
