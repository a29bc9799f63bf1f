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
using ::testing::Matcher;

std::vector<std::string> startLines(int32_t type) {
    return {I("VokMotionStartMotionRecoNoLock +"),
            "svc motion startMotionReco(" + std::to_string(type) + ", -1, 0)",
            I("VokMotionStartMotionRecoNoLock -")};
}

void append(std::vector<Matcher<std::string>>* out, const std::vector<std::string>& lines) {
    out->insert(out->end(), lines.begin(), lines.end());
}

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
    std::vector<Matcher<std::string>> expected = {diedLine(),
                                                  E("motion Service died, start recover !"),
                                                  I("VokMotionCmdRecover +"),
                                                  I("VokMotionRegisterCallbackNoLock +"),
                                                  I("link to motion aidl service 0"),
                                                  "svc motion registerCallback(L2)",
                                                  I("VokMotionRegisterCallbackNoLock -")};
    for (int32_t type : {2, 9, 40}) append(&expected, startLines(type));
    expected.push_back(I("VokMotionCmdRecover -"));
    EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));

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
                ElementsAreArray(std::vector<Matcher<std::string>>{
                        diedLine(), E("motion Service died, start recover !"),
                        I("VokMotionCmdRecover +"), I("VokMotionStartMotionRecoNoLock +"),
                        I("link to motion aidl service 0"), "svc motion startMotionReco(1, -1, 0)",
                        I("VokMotionStartMotionRecoNoLock -"), I("VokMotionCmdRecover -")}));
}

// With nothing to restore the recovery only discards the dead wrapper; the next call connects.
TEST_F(MotionTest, NothingToRestoreConnectsNothing) {
    connect();
    ASSERT_TRUE(device().restart(Service::Motion));
    EXPECT_THAT(motionTimeline(), ElementsAreArray(std::vector<Matcher<std::string>>{
                                          diedLine(), E("motion Service died, start recover !"),
                                          I("VokMotionCmdRecover +"), I("VokMotionCmdRecover -")}));
    device().clearCapture();
    EXPECT_EQ(motion().stop(3), 0);
    EXPECT_THAT(motionTimeline(),
                ElementsAre(I("VokMotionStopMotionReco +"), I("link to motion aidl service 0"),
                            "svc motion stopMotionReco(3)", I("VokMotionStopMotionReco -")));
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
    std::vector<Matcher<std::string>> recovery = {
            diedLine(), E("motion Service died, start recover !"), I("VokMotionCmdRecover +"),
            I("VokMotionRegisterCallbackNoLock +")};
    append(&recovery, lookupsGivingUp(kMotionTag));
    recovery.push_back(E("motion getService failed !"));
    recovery.push_back(I("VokMotionCmdRecover -"));
    EXPECT_THAT(motionTimeline(), ElementsAreArray(recovery));

    // Unreachable: neither the callable nor the start is recorded.
    EXPECT_EQ(motion().registerCallback(recorder("B")), kVokMotionUnreachable);
    EXPECT_EQ(motion().start(7), kVokMotionUnreachable);

    // Counted as registered only after the call's first look-up failed, so the call connects
    // first and its replay leaves nothing for the notification that follows.
    ASSERT_TRUE(device().start(Service::Motion, 1));
    device().clearCapture();
    EXPECT_EQ(motion().stop(30), 0);
    waitIdle();
    std::vector<Matcher<std::string>> expected = {I("VokMotionStopMotionReco +"),
                                                  I("remain rery getService count: 19"),
                                                  "pause 500000",
                                                  I("link to motion aidl service 0"),
                                                  I("VokMotionCmdRecover +"),
                                                  I("VokMotionRegisterCallbackNoLock +"),
                                                  "svc motion registerCallback(L2)",
                                                  I("VokMotionRegisterCallbackNoLock -")};
    for (int32_t type : {2, 9}) append(&expected, startLines(type));
    append(&expected, {I("VokMotionCmdRecover -"), "svc motion stopMotionReco(30)",
                       I("VokMotionStopMotionReco -")});
    EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));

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
    std::vector<Matcher<std::string>> recovery = {
            diedLine(), E("motion Service died, start recover !"), I("VokMotionCmdRecover +"),
            I("VokMotionStartMotionRecoNoLock +")};
    append(&recovery, lookupsGivingUp(kMotionTag));
    recovery.push_back(E("motion getService failed !"));
    recovery.push_back(I("VokMotionCmdRecover -"));
    EXPECT_THAT(motionTimeline(), ElementsAreArray(recovery));

    ASSERT_TRUE(device().start(Service::Motion, 1));
    device().clearCapture();
    EXPECT_EQ(motion().registerCallback(recorder("A")), 0);
    waitIdle();
    std::vector<Matcher<std::string>> expected = {
            I("VokMotionRegisterCallbackNoLock +"), I("remain rery getService count: 19"),
            "pause 500000", I("link to motion aidl service 0"), I("VokMotionCmdRecover +")};
    for (int32_t type : {1, 4}) append(&expected, startLines(type));
    append(&expected, {I("VokMotionCmdRecover -"), "svc motion registerCallback(L1)",
                       I("VokMotionRegisterCallbackNoLock -")});
    EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));
}

}  // namespace
}  // namespace vok::test::motion
