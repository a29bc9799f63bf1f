// Every entry point against the four service processes: what each service receives, what the
// caller gets back, and the callbacks that come from the services' own processes.
#include <VokClient.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support.h"

namespace vok::realbinder::test {
namespace {

using ::testing::ElementsAre;

class EntryPointsTest : public RealBinderTest {};

TEST_F(EntryPointsTest, EachReachesItsServiceProcess) {
    EXPECT_EQ(VokAoInit("x"), kVokOk);
    EXPECT_EQ(VokAoRegisterPipelineWithParams(3, "fast"), kVokOk);
    EXPECT_EQ(VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 3, 1, 2), kVokOk);
    EXPECT_EQ(VokAoRunCommandWithParams("calibrate", "now"), kVokOk);
    EXPECT_EQ(VokAoUnregisterListener(3, 1), kVokOk);
    std::vector<int32_t> capabilities = {9};
    VokDruvoGetCapabilities(capabilities);
    EXPECT_THAT(capabilities, ElementsAre(1, 2, 3));
    EXPECT_EQ(VokDruvoRegisterClient([](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 2),
              kVokOk);
    EXPECT_EQ(VokSendCommonData(4, 5), kVokOk);
    EXPECT_EQ(VokDruvoUnregisterClient(2), kVokOk);
    EXPECT_EQ(VokMotionRegisterCallback([](int32_t, std::vector<int32_t>) {}), kVokOk);
    EXPECT_EQ(VokMotionStartMotionReco(7), kVokOk);
    EXPECT_EQ(VokMotionSendInfo(7, {10, 20}), kVokOk);
    EXPECT_EQ(VokMotionStopMotionReco(7), kVokOk);
    const uint8_t bytes[] = {1, 2, 255};
    EXPECT_EQ(VokFaceIdSendCommand(6, bytes, 3), kVokOk);

    EXPECT_THAT(callsOf(Service::Ao),
                ElementsAre("svc ao init(\"x\")", "svc ao registerPipelineWithParams(3, \"fast\")",
                            "svc ao registerListener(L1, 3, 1, 2)",
                            "svc ao runCommandWithParams(\"calibrate\", \"now\")",
                            "svc ao unregisterListener(3, 1)"));
    EXPECT_THAT(callsOf(Service::Druvo),
                ElementsAre("svc druvo getCapabilities()", "svc druvo registerClient(L1, 2, \"0\")",
                            "svc druvo sendCommonData(4, 5)", "svc druvo unregisterClient(1)"));
    EXPECT_THAT(callsOf(Service::Motion), ElementsAre("svc motion registerCallback(L1)",
                                                      "svc motion startMotionReco(7, -1, 0)",
                                                      "svc motion sendInfoToMotion(7, [10, 20])",
                                                      "svc motion stopMotionReco(7)"));
    EXPECT_THAT(callsOf(Service::Face), ElementsAre("svc face sendCommand(6, [1, 2, 255])"));
    // What the services keep, read through their control.
    EXPECT_TRUE(services().aoListeners(3).empty());
    EXPECT_TRUE(services().druvoClients().empty());
    EXPECT_THAT(services().motionCallbacks(), ElementsAre("L1"));
    ASSERT_EQ(services().faceCommands().size(), 1u);
    EXPECT_THAT(services().faceCommands()[0].second, ElementsAre(1, 2, 255));
}

TEST_F(EntryPointsTest, CallbacksComeFromTheServiceProcesses) {
    Recorder seen;
    ASSERT_EQ(VokAoRegisterListener(
                      [&](int32_t errcode, uint32_t value, std::string data) {
                          seen.add("ao " + std::to_string(errcode) + " " + std::to_string(value) +
                                   " " + data);
                      },
                      3, 1, 2),
              kVokOk);
    ASSERT_EQ(VokDruvoRegisterClient(
                      [&](int32_t code, std::vector<int32_t> ints, std::vector<int64_t> longs) {
                          seen.add("druvo " + std::to_string(code) + " " +
                                   host::device::formatList(ints) + " " +
                                   host::device::formatList(longs));
                      },
                      1),
              kVokOk);
    ASSERT_EQ(VokMotionRegisterCallback([&](int32_t type, std::vector<int32_t> data) {
                  seen.add("motion " + std::to_string(type) + " " + host::device::formatList(data));
              }),
              kVokOk);

    EXPECT_EQ(services().aoDone(3, 42, "first result"), 1);
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(services().aoError(3, 7), 1);
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(services().druvoEvent(1, 5, {1, 2}, {3000000000}), 1);
    ASSERT_TRUE(seen.waitFor(3));
    EXPECT_EQ(services().motionEvent(4, {5, 6}), 1);
    ASSERT_TRUE(seen.waitFor(4));
    EXPECT_THAT(seen.items(), ElementsAre("ao 0 42 first result", "ao 7 0 ",
                                          "druvo 5 [1, 2] [3000000000]", "motion 4 [5, 6]"));
}

// The service's own answers reach the caller unchanged, whatever the platform carries them in.
TEST_F(EntryPointsTest, ServiceAnswersPassThrough) {
    struct Case {
        Answer answer;
        int32_t expected;
    };
    // EX_ILLEGAL_STATE is -5; a service-specific 0 is the library's own code.
    const Case cases[] = {{Answer::ok(7), 7},
                          {Answer::fail(), -5},
                          {Answer::specific(9), 9},
                          {Answer::specific(0), kVokServiceSpecificZero}};
    const uint8_t byte = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "answer " << static_cast<int>(c.answer.kind) << " " << c.answer.value);
        ASSERT_TRUE(services().setAnswer(Service::Ao, "runCommandWithParams", c.answer));
        ASSERT_TRUE(services().setAnswer(Service::Druvo, "sendCommonData", c.answer));
        ASSERT_TRUE(services().setAnswer(Service::Motion, "startMotionReco", c.answer));
        ASSERT_TRUE(services().setAnswer(Service::Face, "sendCommand", c.answer));
        EXPECT_EQ(VokAoRunCommandWithParams("c", "p"), c.expected);
        EXPECT_EQ(VokSendCommonData(1, 2), c.expected);
        EXPECT_EQ(VokMotionStartMotionReco(1), c.expected);
        EXPECT_EQ(VokFaceIdSendCommand(1, &byte, 1), c.expected);
    }
}

}  // namespace
}  // namespace vok::realbinder::test
