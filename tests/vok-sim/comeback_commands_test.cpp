// A process that registers and then only listens: after a death that the recovery could not
// outlast, the service's return alone brings every record back and results arrive again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "run.h"

namespace vok::test {
namespace {

struct Story {
    const char* name;
    const char* script;   // registers, outlasts, restarts, delivers; no call after the kill
    const char* tag;      // "vok_zantu-ao"
    const char* prefix;   // "ao"
    const char* recover;  // "VokAoCmdRecover"
    std::vector<std::string> replayed;  // the svc lines of the replay, in order
    const char* delivered;              // the cb line at the end
};

void PrintTo(const Story& story, std::ostream* os) {
    *os << story.name;
}

class VokSimComeback : public ::testing::TestWithParam<Story> {};

TEST_P(VokSimComeback, RegistrationAloneReplaysThenResultsArrive) {
    const Story& story = GetParam();
    ToolResult run = runSim(story.script, {"--time-scale", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> out = linesOf(run.out);
    const std::string tag = std::string("/") + story.tag + ": ";
    const std::string registered =
            "I" + tag + story.prefix + " Service registered, start recover !";
    auto from = std::find(out.begin(), out.end(), registered);
    ASSERT_NE(from, out.end()) << run.out;
    // Everything after the death's give-up: the replay, then the result.
    std::vector<std::string> after(from + 1, out.end());
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after.front(), "I" + tag + story.recover + " +");
    std::vector<std::string> svc;
    for (const std::string& line : after) {
        if (line.rfind("svc ", 0) == 0) svc.push_back(line);
    }
    EXPECT_EQ(svc, story.replayed);
    EXPECT_EQ(after[after.size() - 2], "I" + tag + story.recover + " -");
    EXPECT_EQ(after.back(), story.delivered);
}

INSTANTIATE_TEST_SUITE_P(
        Clients, VokSimComeback,
        ::testing::Values(
                Story{"Ao",
                      "ao register-pipeline 3 \"P3\"\nao register-listener 3 1 2\n"
                      "device kill ao\ndevice start ao\nservice ao done 3 42 \"back\"\n",
                      "vok_zantu-ao",
                      "ao",
                      "VokAoCmdRecover",
                      {"svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")",
                       "svc ao registerListener(L2, 3, 1, 2)"},
                      "cb ao:3 0 42 \"back\""},
                Story{"Druvo",
                      "druvo register 2\ndruvo register 1\n"
                      "device kill druvo\ndevice start druvo\n"
                      "service druvo event 2 9 [1] []\n",
                      "vok_zantu-druvo",
                      "druvo",
                      "VokDruvoCmdRecover",
                      {"svc druvo getCapabilities()", "svc druvo registerClient(L3, 1, \"0\")",
                       "svc druvo registerClient(L4, 2, \"0\")"},
                      "cb druvo:2 9 [1] []"},
                Story{"Motion",
                      "motion register\nmotion start 9\nmotion start 2\n"
                      "device kill motion\ndevice start motion\n"
                      "service motion event 2 [7]\n",
                      "vok_zantu-motion",
                      "motion",
                      "VokMotionCmdRecover",
                      {"svc motion registerCallback(L2)", "svc motion startMotionReco(2, -1, 0)",
                       "svc motion startMotionReco(9, -1, 0)"},
                      "cb motion 2 [7]"}),
        [](const ::testing::TestParamInfo<Story>& info) { return std::string(info.param.name); });

// A script that connects every watched client and ends: the unload at exit deletes nothing it
// does not hold and ends without an abort.
TEST(VokSimExit, ScriptThatConnectsTheClientsExitsZero) {
    ToolResult run = runSim("ao init x\ndruvo send 1 2\nmotion start 1\n", {"--time-scale", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vok::test
