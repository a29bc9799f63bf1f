// What the library does on its own when the motion service dies: the recorded callable is
// registered again, then every started motion type is started again in ascending order.
#include <gmock/gmock.h>

#include "motion_test.h"

namespace vok::test::motion {
namespace {

using host::device::Answer;
using host::device::Service;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each type started again, in this order, with a connected service.
ExpectedLines startLines(std::initializer_list<int32_t> types) {
    ExpectedLines out;
    for (int32_t type : types) {
        out = inOrder(
                {out, traced(infoLine, "VokMotionStartMotionRecoNoLock",
                             {"svc motion startMotionReco(" + std::to_string(type) + ", -1, 0)"})});
    }
    return out;
}
// The callable registered again as the listener numbered `listener`, after the lines of the
// connection it makes.
ExpectedLines callbackLines(const std::string& listener, Piece connection = {}) {
    return traced(infoLine, "VokMotionRegisterCallbackNoLock",
                  inOrder({connection, {"svc motion registerCallback(" + listener + ")"}}));
}
const std::string kLinked = infoLine("link to motion aidl service 0");

// Callable first, then each started type once, in ascending order: a stopped type is not
// restarted, a start the service refused is, and a type started twice is restarted once.
TEST_F(MotionTest, CallableFirstThenStartedTypesInAscendingOrder) {
    ASSERT_EQ(motion().registerCallback(recorder("A")), 0);
    ASSERT_EQ(motion().start(9), 0);
    ASSERT_EQ(motion().start(2), 0);
    ASSERT_TRUE(device().setAnswer(Service::Motion, "startMotionReco", Answer::ok(3)));
    ASSERT_EQ(motion().start(40), 3);
    ASSERT_TRUE(device().resetAnswer(Service::Motion, "startMotionReco"));
    ASSERT_EQ(motion().start(2), 0);
    ASSERT_EQ(motion().start(5), 0);
    ASSERT_EQ(motion().stop(5), 0);
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Motion));
    EXPECT_THAT(motionTimeline(), ElementsAreArray(inOrder({recovery.afterDeath(),
                                                            callbackLines("L2", {kLinked}),
                                                            startLines({2, 9, 40}),
                                                            {recovery.end()}})));

    // Events reach the caller's callable again, and the records were rebuilt whole.
    device().clearCapture();
    EXPECT_EQ(device().motionEvent(1, {4, 5}), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 1 [4, 5]"));
    device().clearCapture();
    ASSERT_TRUE(device().restart(Service::Motion));
    EXPECT_THAT(serviceCalls(), ElementsAre("svc motion registerCallback(L3)",
                                            "svc motion startMotionReco(2, -1, 0)",
                                            "svc motion startMotionReco(9, -1, 0)",
                                            "svc motion startMotionReco(40, -1, 0)"));
}

// The empty callable replaced the earlier one and is not registered; the first restart connects.
TEST_F(MotionTest, EmptyCallableIsNotRegisteredAgain) {
    ASSERT_EQ(motion().registerCallback(recorder("A")), 0);
    ASSERT_EQ(motion().registerCallback(MotionEventCallback()), 0);
    ASSERT_EQ(motion().start(1), 0);
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Motion));
    EXPECT_THAT(motionTimeline(),
                ElementsAreArray(inOrder({recovery.afterDeath(),
                                          traced(infoLine, "VokMotionStartMotionRecoNoLock",
                                                 {kLinked, "svc motion startMotionReco(1, -1, 0)"}),
                                          {recovery.end()}})));
}

// With nothing to restore the recovery only discards the dead wrapper; the next call connects.
TEST_F(MotionTest, NothingToRestoreConnectsNothing) {
    connect();
    ASSERT_TRUE(device().restart(Service::Motion));
    EXPECT_THAT(motionTimeline(),
                ElementsAreArray(inOrder({recovery.afterDeath(), {recovery.end()}})));
    device().clearCapture();
    EXPECT_EQ(motion().stop(3), 0);
    EXPECT_THAT(motionTimeline(),
                ElementsAre(infoLine("VokMotionStopMotionReco +"),
                            infoLine("link to motion aidl service 0"),
                            "svc motion stopMotionReco(3)", infoLine("VokMotionStopMotionReco -")));
}

// A service that stays down costs the recovery one connection attempt, not one per step. The
// records stay as they were, calls made meanwhile change nothing, and a call that connects
// again before the registration is noticed restores everything before its own work.
TEST_F(MotionTest, ServiceThatStaysDownIsRestoredByTheNextConnection) {
    ASSERT_EQ(motion().registerCallback(recorder("A")), 0);
    ASSERT_EQ(motion().start(9), 0);
    ASSERT_EQ(motion().start(2), 0);
    device().clearCapture();

    ASSERT_TRUE(device().kill(Service::Motion));
    EXPECT_THAT(
            motionTimeline(),
            ElementsAreArray(recovery.unreachableAfterDeath("VokMotionRegisterCallbackNoLock")));

    // Unreachable: neither the callable nor the start is recorded.
    EXPECT_EQ(motion().registerCallback(recorder("B")), kVokMotionUnreachable);
    EXPECT_EQ(motion().start(7), kVokMotionUnreachable);

    // Counted as registered only after the call's first look-up failed, so the call connects
    // first and its replay leaves nothing for the notification that follows.
    ASSERT_TRUE(device().start(Service::Motion, 1));
    device().clearCapture();
    EXPECT_EQ(motion().stop(30), 0);
    waitIdle();
    EXPECT_THAT(
            motionTimeline(),
            ElementsAreArray(inOrder({{infoLine("VokMotionStopMotionReco +"),
                                       infoLine("remain rery getService count: 19"), "pause 500000",
                                       kLinked, infoLine("VokMotionCmdRecover +")},
                                      callbackLines("L2"),
                                      startLines({2, 9}),
                                      {recovery.end(), "svc motion stopMotionReco(30)",
                                       infoLine("VokMotionStopMotionReco -")}})));

    device().clearCapture();
    EXPECT_EQ(device().motionEvent(1, {}), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 1 []"));
}

// Without a callable the first restart makes the one attempt; a registration that connects
// later restores the started types before registering its own callable.
TEST_F(MotionTest, StartedTypesOfARecoveryThatFailedComeBeforeTheNextRegistration) {
    ASSERT_EQ(motion().start(4), 0);
    ASSERT_EQ(motion().start(1), 0);
    device().clearCapture();

    ASSERT_TRUE(device().kill(Service::Motion));
    EXPECT_THAT(motionTimeline(),
                ElementsAreArray(recovery.unreachableAfterDeath("VokMotionStartMotionRecoNoLock")));

    ASSERT_TRUE(device().start(Service::Motion, 1));
    device().clearCapture();
    EXPECT_EQ(motion().registerCallback(recorder("A")), 0);
    waitIdle();
    EXPECT_THAT(
            motionTimeline(),
            ElementsAreArray(inOrder({{infoLine("VokMotionRegisterCallbackNoLock +"),
                                       infoLine("remain rery getService count: 19"), "pause 500000",
                                       kLinked, infoLine("VokMotionCmdRecover +")},
                                      startLines({1, 4}),
                                      {recovery.end(), "svc motion registerCallback(L1)",
                                       infoLine("VokMotionRegisterCallbackNoLock -")}})));
}

}  // namespace
}  // namespace vok::test::motion
