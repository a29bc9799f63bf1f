// What reaches the caller's callable when the service sends a motion event.
#include <gmock/gmock.h>

#include <atomic>

#include "library_locks.h"
#include "motion_test.h"

namespace vok::test::motion {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(MotionTest, EventsReachTheCallableWithTheirData) {
    ASSERT_EQ(motion().registerCallback(recorder("M")), 0);
    EXPECT_EQ(device().motionEvent(1, {4, 5}), 1);
    EXPECT_EQ(device().motionEvent(2, {}), 1);
    EXPECT_EQ(device().motionEvent(-3, {-2147483647 - 1, 2147483647}), 1);
    waitIdle();
    EXPECT_THAT(callables(),
                ElementsAre("cb M 1 [4, 5]", "cb M 2 []", "cb M -3 [-2147483648, 2147483647]"));
}

// An empty callable is registered all the same; its events go nowhere.
TEST_F(MotionTest, EmptyCallableIsRegisteredAndGetsNothing) {
    ASSERT_EQ(motion().registerCallback(MotionEventCallback()), 0);
    EXPECT_THAT(device().motionCallbacks(), ElementsAre("L1"));
    device().clearCapture();
    EXPECT_EQ(device().motionEvent(1, {4}), 1);
    waitIdle();
    EXPECT_THAT(motionTimeline(), IsEmpty());
}

// Every registration hands over a new listener with its own callable.
TEST_F(MotionTest, EveryRegistrationHandsOverItsOwnListener) {
    ASSERT_EQ(motion().registerCallback(recorder("M1")), 0);
    ASSERT_EQ(motion().registerCallback(recorder("M2")), 0);
    EXPECT_THAT(device().motionCallbacks(), ElementsAre("L1", "L2"));
    EXPECT_EQ(device().motionEvent(1, {}), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb M2 1 []"));
}

// The callable runs without any lock of the library, so it may call an entry point itself when
// the service sends an event outside a call.
TEST_F(MotionTest, CallableRunsWithoutTheLibrarysLock) {
    std::atomic<int64_t> held{-1};
    std::atomic<int32_t> nested{1};
    MotionEntryPoints* entry = &motion();
    auto callable = [&held, &nested, entry](int32_t motionType, std::vector<int32_t>) {
        held = locks::held();
        // Only when no lock is held: otherwise the nested call would wait for ever.
        if (held == 0) nested = entry->sendInfo(motionType, {9});
    };
    ASSERT_EQ(motion().registerCallback(callable), 0);
    device().clearCapture();
    ASSERT_EQ(device().motionEvent(4, {}), 1);
    waitIdle();
    EXPECT_EQ(held, 0);
    EXPECT_EQ(nested, 0);
    EXPECT_THAT(motionTimeline(),
                ElementsAre(infoLine("VokMotionSendInfo +"), "svc motion sendInfoToMotion(4, [9])",
                            infoLine("VokMotionSendInfo -")));
}

}  // namespace
}  // namespace vok::test::motion
