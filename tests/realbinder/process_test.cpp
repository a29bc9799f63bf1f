// The library's process as a whole: face looked up afresh for each command, and a process that
// ends with its records waiting for their services.
#include <VokClient.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace vok::realbinder::test {
namespace {

using ::testing::ElementsAre;

class ProcessTest : public RealBinderTest {};

TEST_F(ProcessTest, FaceIsLookedUpForEachCommand) {
    const uint8_t byte = 1;
    ASSERT_EQ(VokFaceIdSendCommand(1, &byte, 1), kVokOk);
    pid_t first = services().pid(Service::Face);
    // Nothing of the library watches it: the death needs no handling.
    ASSERT_TRUE(services().kill(Service::Face));
    EXPECT_EQ(VokFaceIdSendCommand(2, &byte, 1), kVokFaceUnreachable);
    ASSERT_TRUE(services().start(Service::Face));
    EXPECT_NE(services().pid(Service::Face), first);
    EXPECT_EQ(VokFaceIdSendCommand(3, &byte, 1), kVokOk);
    EXPECT_THAT(callsOf(Service::Face),
                ElementsAre("svc face sendCommand(1, [1])", "svc face sendCommand(3, [1])"));
    ASSERT_EQ(services().faceCommands().size(), 1u);
    EXPECT_EQ(services().faceCommands()[0].first, 3);
}

// A child of its own: the binder threads and service processes of this one would not follow a
// fork.
class ExitTest : public RealBinderTest {
  protected:
    bool startServices() const override { return false; }
};

// Every watched client holds records that no service has, each with its registration request
// armed at servicemanager; the process then ends through exit() and runs its destructors.
TEST_F(ExitTest, AProcessExitsCleanlyWithItsRecordsWaiting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                bool recorded =
                        services().startAll() &&
                        VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 3, 1, 2) ==
                                kVokOk &&
                        VokDruvoRegisterClient(
                                [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 1) ==
                                kVokOk &&
                        VokMotionRegisterCallback([](int32_t, std::vector<int32_t>) {}) == kVokOk &&
                        VokMotionStartMotionReco(2) == kVokOk;
                bool gaveUp = services().kill(Service::Ao) && services().kill(Service::Druvo) &&
                              services().kill(Service::Motion);
                std::exit(recorded && gaveUp ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vok::realbinder::test
