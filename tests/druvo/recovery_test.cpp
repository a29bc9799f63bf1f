// What the library does on its own when the camera always-on service dies: a new connection and
// every recorded client type registered again, with the new service's handles.
#include <gmock/gmock.h>
#include <host/pause.h>

#include "druvo_test.h"
#include "waiting_caller.h"

namespace vok::test::druvo {
namespace {

using host::device::Answer;
using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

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

// One registration the new service refuses with an answer of its own, after the lines of the
// connection it makes.
ExpectedLines refused(const std::string& call, Piece connection = {}) {
    return registrationLines(
            inOrder({connection, {call, errorLine("RegisterClient service error !")}}));
}

// Types 2 and 5 registered again and accepted, as listeners `listener` and the next one, with
// handles from 100; connection: the lines of the connection the first registration makes.
ExpectedLines twoThenFive(int listener, Piece connection = {}) {
    const std::string two = infoLine("client remain type: 2 handle: 100");
    const std::string five = infoLine("client remain type: 5 handle: 101");
    auto call = [](int n, int type) {
        return "svc druvo registerClient(L" + std::to_string(n) + ", " + std::to_string(type) +
               ", \"0\")";
    };
    return inOrder({registrationLines(inOrder({connection, {call(listener, 2), two}})),
                    registrationLines({call(listener + 1, 5), two, five})});
}

TEST_F(DruvoRecovery, ReplaysInTypeOrderWithNewHandles) {
    registerFiveAndTwo();
    device().setDruvoHandleStart(100);
    device().setDruvoCapabilities(std::vector<int32_t>{5, 7});

    ASSERT_TRUE(device().restart(Service::Druvo));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(inOrder(
                        {recovery.afterDeath(), twoThenFive(3, connected()), {recovery.end()}})));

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
                ElementsAreArray(
                        inOrder({recovery.afterDeath(),
                                 refused("svc druvo registerClient(L3, 2, \"0\")", connected()),
                                 refused("svc druvo registerClient(L4, 5, \"0\")"),
                                 {recovery.end()}})));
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
                ElementsAreArray(inOrder({recovery.afterDeath(), {recovery.end()}})));
    device().clearCapture();
    EXPECT_EQ(druvo().capabilities(), std::vector<int32_t>({1, 2, 3, 1, 2, 3}));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(inOrder({{infoLine("VokDruvoGetCapabilities +")},
                                          connected(),
                                          {infoLine("VokDruvoGetCapabilities -")}})));
}

// A service that stays down: one connection attempt, every record kept; the first call after
// it is back replays them before its own work.
TEST_F(DruvoRecovery, ServiceThatStaysDownIsReplayedByTheNextCall) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().kill(Service::Druvo));
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(recovery.unreachableAfterDeath("VokDruvoRegisterClientNoLock")));

    // Counted as registered only after the call's first look-up failed, so the call connects
    // first and its replay leaves nothing for the notification that follows.
    ASSERT_TRUE(device().start(Service::Druvo, 1));
    device().setDruvoHandleStart(100);
    device().clearCapture();
    EXPECT_EQ(druvo().sendCommonData(8, 9), 0);
    waitIdle();
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(
                        inOrder({{infoLine("remain rery getService count: 59"), "pause 500000"},
                                 connected(),
                                 {infoLine("VokDruvoCmdRecover +")},
                                 twoThenFive(3),
                                 {recovery.end(), "svc druvo sendCommonData(8, 9)"}})));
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
                ElementsAreArray(
                        inOrder({recovery.afterDeath(),
                                 refused("svc druvo registerClient(L3, 2, \"0\")", connected()),
                                 registrationLines({errorLine("RegisterClient service error !")}),
                                 {recovery.end()}})));

    ASSERT_TRUE(device().start(Service::Druvo));
    device().setDruvoHandleStart(100);
    device().clearCapture();
    device().release();
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(inOrder(
                        {recovery.afterDeath(), twoThenFive(4, connected()), {recovery.end()}})));
}

// An entry point called while the recovery holds the lock (here: while it waits for the new
// instance) waits for it, then sees the restored registry.
TEST_F(DruvoRecovery, EntryPointDuringRecoveryWaits) {
    registerFiveAndTwo();
    ASSERT_TRUE(device().kill(Service::Druvo, Device::Kill::Hold));
    ASSERT_TRUE(device().start(Service::Druvo, 1));
    device().setDruvoHandleStart(100);
    device().clearCapture();

    DruvoEntryPoints* library = &druvo();
    WaitingCaller caller([library] { return library->unregisterClient(5); });
    host::pause::atPause(1, [&] { caller.start(); });
    device().release();
    EXPECT_EQ(caller.result(), 0);
    waitIdle();

    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(inOrder(
                        {recovery.afterDeath(),
                         twoThenFive(3, inOrder({{infoLine("remain rery getService count: 59"),
                                                  "pause 500000"},
                                                 connected()})),
                         {recovery.end(), infoLine("VokDruvoUnregisterClient +"),
                          "svc druvo unregisterClient(101)",
                          infoLine("client remain type: 2 handle: 100"),
                          infoLine("VokDruvoUnregisterClient -")}})));
}

}  // namespace
}  // namespace vok::test::druvo
