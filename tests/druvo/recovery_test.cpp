// What the library does on its own when the camera always-on service dies: a new connection and
// every recorded client type registered again, with the new service's handles.
#include <gmock/gmock.h>
#include <host/pause.h>

#include <atomic>
#include <thread>

#include "druvo_test.h"
#include "library_locks.h"

namespace vok::test::druvo {
namespace {

using host::device::Answer;
using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Matcher;

std::vector<Matcher<std::string>> matchers(std::vector<Matcher<std::string>> head,
                                           const std::vector<std::string>& tail) {
    for (const std::string& line : tail) head.push_back(line);
    return head;
}

const std::vector<Matcher<std::string>> kDeath = {diedLine(),
                                                  errorLine("druvo Service died, start recover !"),
                                                  infoLine("VokDruvoCmdRecover +")};

class DruvoRecovery : public DruvoTest {
  protected:
    // Types 5 and 2 registered, in that order, with callables named after them.
    void registerFiveAndTwo() {
        device().setDruvoCapabilities(std::vector<int32_t>{2, 5});
        ASSERT_EQ(druvo().registerClient(recorder("five"), 5), 0);
        ASSERT_EQ(druvo().registerClient(recorder("two"), 2), 0);
        device().clearCapture();
    }
};

// Lines of one registration the recovery makes and the service accepts.
std::vector<std::string> replayed(const std::string& call, std::vector<std::string> listing) {
    return concat({{infoLine("VokDruvoRegisterClientNoLock +"), call},
                   listing,
                   {infoLine("VokDruvoRegisterClientNoLock -")}});
}

const std::vector<std::string> kReplayTwoThenFive =
        concat({replayed("svc druvo registerClient(L3, 2, \"0\")",
                         {infoLine("client remain type: 2 handle: 100")}),
                replayed("svc druvo registerClient(L4, 5, \"0\")",
                         {infoLine("client remain type: 2 handle: 100"),
                          infoLine("client remain type: 5 handle: 101")})});

TEST_F(DruvoRecovery, ReplaysInTypeOrderWithNewHandles) {
    registerFiveAndTwo();
    device().setDruvoHandleStart(100);
    device().setDruvoCapabilities(std::vector<int32_t>{5, 7});

    ASSERT_TRUE(device().restart(Service::Druvo));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(
                        kDeath, concat({{infoLine("VokDruvoRegisterClientNoLock +"),
                                         infoLine("link to druvo aidl service 0"),
                                         "svc druvo getCapabilities()",
                                         "svc druvo registerClient(L3, 2, \"0\")",
                                         infoLine("client remain type: 2 handle: 100"),
                                         infoLine("VokDruvoRegisterClientNoLock -")},
                                        replayed("svc druvo registerClient(L4, 5, \"0\")",
                                                 {infoLine("client remain type: 2 handle: 100"),
                                                  infoLine("client remain type: 5 handle: 101")}),
                                        {infoLine("VokDruvoCmdRecover -")}}))));

    // The same callables get the new service's events; the new handles are used.
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(5, 1, {2}, {3}), 1);
    waitIdle();
    EXPECT_EQ(druvo().unregisterClient(5), 0);
    EXPECT_THAT(druvoTimeline(),
                ElementsAre("cb five 1 [2] [3]", infoLine("VokDruvoUnregisterClient +"),
                            "svc druvo unregisterClient(101)",
                            infoLine("client remain type: 2 handle: 100"),
                            infoLine("VokDruvoUnregisterClient -")));
    // The cache grew by the new service's list.
    EXPECT_EQ(druvo().capabilities(), std::vector<int32_t>({2, 5, 5, 7}));
}

// The new service refuses with its own answer: that type is gone.
TEST_F(DruvoRecovery, TypeRefusedByTheNewServiceIsDropped) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().kill(Service::Druvo, Device::Kill::Hold));
    ASSERT_TRUE(device().start(Service::Druvo));
    ASSERT_TRUE(device().setAnswer(Service::Druvo, "registerClient", Answer::ok(3)));
    device().clearCapture();
    device().release();
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(kDeath, {infoLine("VokDruvoRegisterClientNoLock +"),
                                                   infoLine("link to druvo aidl service 0"),
                                                   "svc druvo getCapabilities()",
                                                   "svc druvo registerClient(L3, 2, \"0\")",
                                                   errorLine("RegisterClient service error !"),
                                                   infoLine("VokDruvoRegisterClientNoLock -"),
                                                   infoLine("VokDruvoRegisterClientNoLock +"),
                                                   "svc druvo registerClient(L4, 5, \"0\")",
                                                   errorLine("RegisterClient service error !"),
                                                   infoLine("VokDruvoRegisterClientNoLock -"),
                                                   infoLine("VokDruvoCmdRecover -")})));
    device().clearCapture();
    EXPECT_EQ(druvo().unregisterClient(5), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoUnregisterClient +"),
                                             warnLine("client type: 5 not registed")));
}

// Nothing recorded: the dead wrapper goes and no connection is attempted until the next call.
TEST_F(DruvoTest, NothingRecordedMeansNoConnection) {
    connect();
    ASSERT_TRUE(device().restart(Service::Druvo));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(kDeath, {infoLine("VokDruvoCmdRecover -")})));
    device().clearCapture();
    EXPECT_EQ(druvo().capabilities(), std::vector<int32_t>({1, 2, 3, 1, 2, 3}));
    EXPECT_THAT(druvoTimeline(),
                ElementsAre(infoLine("VokDruvoGetCapabilities +"),
                            infoLine("link to druvo aidl service 0"), "svc druvo getCapabilities()",
                            infoLine("VokDruvoGetCapabilities -")));
}

// A service that stays down: one connection attempt, every record kept; the first call after
// it is back replays them before its own work.
TEST_F(DruvoRecovery, ServiceThatStaysDownIsReplayedByTheNextCall) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().kill(Service::Druvo));
    EXPECT_THAT(
            druvoTimeline(),
            ElementsAreArray(matchers(kDeath, concat({{infoLine("VokDruvoRegisterClientNoLock +")},
                                                      lookupsGivingUp(),
                                                      {errorLine("druvo getService failed !"),
                                                       infoLine("VokDruvoCmdRecover -")}}))));

    // Counted as registered only after the call's first look-up failed, so the call connects
    // first and its replay leaves nothing for the notification that follows.
    ASSERT_TRUE(device().start(Service::Druvo, 1));
    device().setDruvoHandleStart(100);
    device().clearCapture();
    EXPECT_EQ(druvo().sendCommonData(8, 9), 0);
    waitIdle();
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(concat(
                        {{infoLine("remain rery getService count: 59"), "pause 500000",
                          infoLine("link to druvo aidl service 0"), "svc druvo getCapabilities()",
                          infoLine("VokDruvoCmdRecover +")},
                         kReplayTwoThenFive,
                         {infoLine("VokDruvoCmdRecover -"), "svc druvo sendCommonData(8, 9)"}})));
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(2, 6, {}, {}), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb two 6 [] []"));
}

// The new service dies while the recovery registers with it: the records stay as they were, and
// the recovery that this second death starts registers them again.
TEST_F(DruvoRecovery, NewServiceDyingDuringTheReplayKeepsTheRecords) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().killOn(Service::Druvo, "registerClient", true));
    ASSERT_TRUE(device().restart(Service::Druvo));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(kDeath, {infoLine("VokDruvoRegisterClientNoLock +"),
                                                   infoLine("link to druvo aidl service 0"),
                                                   "svc druvo getCapabilities()",
                                                   "svc druvo registerClient(L3, 2, \"0\")",
                                                   errorLine("RegisterClient service error !"),
                                                   infoLine("VokDruvoRegisterClientNoLock -"),
                                                   infoLine("VokDruvoRegisterClientNoLock +"),
                                                   errorLine("RegisterClient service error !"),
                                                   infoLine("VokDruvoRegisterClientNoLock -"),
                                                   infoLine("VokDruvoCmdRecover -")})));

    ASSERT_TRUE(device().start(Service::Druvo));
    device().setDruvoHandleStart(100);
    device().clearCapture();
    device().release();
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(
                        kDeath, concat({{infoLine("VokDruvoRegisterClientNoLock +"),
                                         infoLine("link to druvo aidl service 0"),
                                         "svc druvo getCapabilities()",
                                         "svc druvo registerClient(L4, 2, \"0\")",
                                         infoLine("client remain type: 2 handle: 100"),
                                         infoLine("VokDruvoRegisterClientNoLock -")},
                                        replayed("svc druvo registerClient(L5, 5, \"0\")",
                                                 {infoLine("client remain type: 2 handle: 100"),
                                                  infoLine("client remain type: 5 handle: 101")}),
                                        {infoLine("VokDruvoCmdRecover -")}}))));
}

// An entry point called while the recovery holds the lock (here: while it waits for the new
// instance) waits for it, then sees the restored registry.
TEST_F(DruvoRecovery, EntryPointDuringRecoveryWaits) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().kill(Service::Druvo, Device::Kill::Hold));
    ASSERT_TRUE(device().start(Service::Druvo, 1));
    device().setDruvoHandleStart(100);
    device().clearCapture();

    std::thread caller;
    std::atomic<int32_t> result{1};
    std::atomic<bool> returned{false};
    DruvoEntryPoints* library = &druvo();
    host::pause::atPause(1, [&] {
        caller = std::thread([&] {
            result = library->unregisterClient(5);
            returned = true;
            locks::wake();
        });
        // Back to the recovery once the caller waits for the library's lock (or, if the
        // library let it through, once it is done, which the timeline then shows).
        locks::waitForBlockedLocker([&] { return returned.load(); });
    });
    device().release();
    caller.join();
    waitIdle();

    EXPECT_EQ(result, 0);
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(matchers(
                        kDeath, concat({{infoLine("VokDruvoRegisterClientNoLock +"),
                                         infoLine("remain rery getService count: 59"),
                                         "pause 500000", infoLine("link to druvo aidl service 0"),
                                         "svc druvo getCapabilities()",
                                         "svc druvo registerClient(L3, 2, \"0\")",
                                         infoLine("client remain type: 2 handle: 100"),
                                         infoLine("VokDruvoRegisterClientNoLock -")},
                                        replayed("svc druvo registerClient(L4, 5, \"0\")",
                                                 {infoLine("client remain type: 2 handle: 100"),
                                                  infoLine("client remain type: 5 handle: 101")}),
                                        {infoLine("VokDruvoCmdRecover -"),
                                         infoLine("VokDruvoUnregisterClient +"),
                                         "svc druvo unregisterClient(101)",
                                         infoLine("client remain type: 2 handle: 100"),
                                         infoLine("VokDruvoUnregisterClient -")}}))));
}

}  // namespace
}  // namespace vok::test::druvo
