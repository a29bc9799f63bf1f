// vok-sim's camera always-on commands and the kill-on-operation fault, against the simulated
// device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Everything the script printed, the death line's address shown as W.
std::vector<std::string> output(const std::string& script) {
    ToolResult run = runSim(script, {"--time-scale", "0"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    static const std::regex address("\\[0x[0-9a-f]+\\]");
    std::vector<std::string> out;
    for (const std::string& line : linesOf(run.out)) {
        out.push_back(std::regex_replace(line, address, "[W]"));
    }
    return out;
}

// What a script sent, got back and had called back, without the library's log lines.
std::vector<std::string> exchanges(const std::string& script) {
    std::vector<std::string> out;
    for (const std::string& line : output(script)) {
        if (line.rfind("svc ", 0) == 0 || line.rfind("= ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(VokSimDruvo, EachEntryPointPrintsItsResult) {
    EXPECT_THAT(exchanges("druvo capabilities\n"
                          "druvo capabilities [7,8]\n"
                          "druvo register 3\n"
                          "druvo register 3\n"
                          "druvo send -1 0xffffffff\n"
                          "druvo unregister 3\n"
                          "druvo unregister 3\n"),
                ElementsAre("svc druvo getCapabilities()", "= [1, 2, 3]", "= [1, 2, 3]",
                            "svc druvo registerClient(L1, 3, \"0\")", "= 0", "= -13",
                            "svc druvo sendCommonData(-1, -1)", "= 0",
                            "svc druvo unregisterClient(1)", "= 0", "= -13"));
}

// The vector a caller passes in stays as it was when the service is not reachable.
TEST(VokSimDruvo, UnreachableServiceLeavesTheVector) {
    EXPECT_THAT(exchanges("device undeclare druvo\n"
                          "druvo capabilities [7,8]\n"
                          "druvo capabilities\n"),
                ElementsAre("= [7, 8]", "= []"));
}

TEST(VokSimDruvo, CallablesPrintWhatTheServiceSent) {
    EXPECT_THAT(exchanges("druvo register 3\n"
                          "druvo register 0x2 @mine\n"
                          "druvo register 1 @-\n"
                          "service druvo event 3 9 [1,2] [5000000000]\n"
                          "service druvo event 2 -4 [] []\n"
                          "service druvo event 1 5 [1] [1]\n"),
                ElementsAre("svc druvo getCapabilities()", "svc druvo registerClient(L1, 3, \"0\")",
                            "= 0", "svc druvo registerClient(L2, 2, \"0\")", "= 0",
                            "svc druvo registerClient(L3, 1, \"0\")", "= 0",
                            "cb druvo:3 9 [1, 2] [5000000000]", "cb mine -4 [] []"));
}

// Client types 5 and 2, the handles from 100, a restart: 2 then 5 again with 100 and 101, and
// the later unregistration of 5 sends 101.
TEST(VokSimDruvo, RestartRegistersEveryTypeAgainWithNewHandles) {
    EXPECT_THAT(output("service druvo capabilities 2 5\n"
                       "druvo register 5\n"
                       "druvo register 2\n"
                       "service druvo handles 100\n"
                       "device restart druvo\n"
                       "druvo unregister 5\n"),
                ElementsAreArray({
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
                        "I/vok_zantu-druvo: link to druvo aidl service 0",
                        "svc druvo getCapabilities()",
                        "svc druvo registerClient(L1, 5, \"0\")",
                        "I/vok_zantu-druvo: client remain type: 5 handle: 1",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
                        "= 0",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
                        "svc druvo registerClient(L2, 2, \"0\")",
                        "I/vok_zantu-druvo: client remain type: 2 handle: 2",
                        "I/vok_zantu-druvo: client remain type: 5 handle: 1",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
                        "= 0",
                        "E/vok_zantu-druvo: druvo Service [W] died !",
                        "E/vok_zantu-druvo: druvo Service died, start recover !",
                        "I/vok_zantu-druvo: VokDruvoCmdRecover +",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
                        "I/vok_zantu-druvo: link to druvo aidl service 0",
                        "svc druvo getCapabilities()",
                        "svc druvo registerClient(L3, 2, \"0\")",
                        "I/vok_zantu-druvo: client remain type: 2 handle: 100",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
                        "svc druvo registerClient(L4, 5, \"0\")",
                        "I/vok_zantu-druvo: client remain type: 2 handle: 100",
                        "I/vok_zantu-druvo: client remain type: 5 handle: 101",
                        "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
                        "I/vok_zantu-druvo: VokDruvoCmdRecover -",
                        "I/vok_zantu-druvo: VokDruvoUnregisterClient +",
                        "svc druvo unregisterClient(101)",
                        "I/vok_zantu-druvo: client remain type: 2 handle: 100",
                        "I/vok_zantu-druvo: VokDruvoUnregisterClient -",
                        "= 0",
                }));
}

// The service stays down after a death: one connection attempt, then every recorded type is
// registered again by the first call once the service is back.
TEST(VokSimDruvo, ServiceBackLaterIsReplayedByTheFirstCall) {
    std::vector<std::string> out =
            output("service druvo capabilities 2 5\n"
                   "druvo register 5\n"
                   "druvo register 2\n"
                   "device kill druvo\n"
                   "device start druvo after 1\n"
                   "druvo send 1 2\n");
    std::vector<std::string> expected = {"E/vok_zantu-druvo: druvo Service [W] died !",
                                         "E/vok_zantu-druvo: druvo Service died, start recover !",
                                         "I/vok_zantu-druvo: VokDruvoCmdRecover +",
                                         "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +"};
    for (int remaining = 59; remaining >= 0; --remaining) {
        expected.push_back("I/vok_zantu-druvo: remain rery getService count: " +
                           std::to_string(remaining));
    }
    expected.insert(
            expected.end(),
            {"E/vok_zantu-druvo: druvo getService failed !",
             "I/vok_zantu-druvo: VokDruvoCmdRecover -",
             // Found at the call's second look-up: the call connects, then replays.
             "I/vok_zantu-druvo: remain rery getService count: 59",
             "I/vok_zantu-druvo: link to druvo aidl service 0", "svc druvo getCapabilities()",
             "I/vok_zantu-druvo: VokDruvoCmdRecover +",
             "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
             "svc druvo registerClient(L3, 2, \"0\")",
             "I/vok_zantu-druvo: client remain type: 2 handle: 1",
             "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
             "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock +",
             "svc druvo registerClient(L4, 5, \"0\")",
             "I/vok_zantu-druvo: client remain type: 2 handle: 1",
             "I/vok_zantu-druvo: client remain type: 5 handle: 2",
             "I/vok_zantu-druvo: VokDruvoRegisterClientNoLock -",
             "I/vok_zantu-druvo: VokDruvoCmdRecover -", "svc druvo sendCommonData(1, 2)", "= 0"});
    ASSERT_GE(out.size(), 13u);
    EXPECT_THAT(std::vector<std::string>(out.begin() + 13, out.end()), ElementsAreArray(expected));
}

// The trap prints nothing; the instance that receives the call prints it and dies, so the call
// fails as one to a dead process. With hold, the recovery waits for device release.
TEST(VokSimDruvo, KillOnOperation) {
    EXPECT_THAT(exchanges("device kill druvo on sendCommonData hold\n"
                          "druvo send 1 2\n"
                          "druvo send 3 4\n"
                          "device start druvo\n"
                          "device release\n"
                          "druvo send 5 6\n"),
                ElementsAre("svc druvo getCapabilities()", "svc druvo sendCommonData(1, 2)",
                            "= -32", "= -32", "svc druvo getCapabilities()",
                            "svc druvo sendCommonData(5, 6)", "= 0"));
    // A later instance is trapped too, and without hold the death is handled at once.
    EXPECT_THAT(
            exchanges("ao init \"x\"\n"
                      "device kill ao\n"
                      "device kill ao on runCommandWithParams\n"
                      "device start ao\n"
                      "ao run-command \"c\" \"p\"\n"
                      "device start ao\n"
                      "ao run-command \"c\" \"p\"\n"),
            ElementsAre("svc ao init(\"x\")", "= 0", "svc ao runCommandWithParams(\"c\", \"p\")",
                        "= -32", "svc ao runCommandWithParams(\"c\", \"p\")", "= 0"));
    ToolResult run = runSim("device kill face on frob\n");
    EXPECT_EQ(run.err,
              "! 1: unknown operation frob of face (sendCommand) (usage: device kill SERVICE on "
              "OPERATION [hold])\n");
    EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace vok::test
