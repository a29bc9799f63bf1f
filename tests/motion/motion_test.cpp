/*
 * Gives the motion tests their expected log lines and their fixture. SetUp loads the library
 * through the base class, then looks up the four entry points by name, and the tests call through
 * those pointers. Recorders write each event to the device, where the expectations read it back.
 */
#include "motion_test.h"

namespace vok::test {

std::string I(const std::string& text) {
    return infoLine(kMotionTag, text);
}

std::string E(const std::string& text) {
    return errorLine(kMotionTag, text);
}

::testing::Matcher<std::string> diedLine() {
    return ::testing::MatchesRegex(std::string("E/") + kMotionTag +
                                   ": motion Service \\[0x[0-9a-f]+\\] died !");
}

void MotionTest::SetUp() {
    ClientTest::SetUp();
    // A fatal failure in the base class only returns from that function, so without this check a
    // library that failed to load would still be used.
    if (HasFatalFailure()) return;
    library().resolve("VokMotionRegisterCallback", &mMotion.registerCallback);
    library().resolve("VokMotionStartMotionReco", &mMotion.start);
    library().resolve("VokMotionStopMotionReco", &mMotion.stop);
    library().resolve("VokMotionSendInfo", &mMotion.sendInfo);
    ASSERT_TRUE(mMotion.registerCallback != nullptr && mMotion.start != nullptr &&
                mMotion.stop != nullptr && mMotion.sendInfo != nullptr);
}

MotionEventCallback MotionTest::recorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t motionType, std::vector<int32_t> motionData) {
        target->recordCallable(
                name, std::to_string(motionType) + " " + host::device::formatList(motionData));
    };
}

void MotionTest::connect() {
    ASSERT_EQ(mMotion.sendInfo(0, {}), 0);
    device().clearCapture();
}

}  // namespace vok::test
