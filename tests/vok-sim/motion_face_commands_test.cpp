// vok-sim's motion and face commands against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::ElementsAre;

// What a script sent, got back and had called back, plus the motion recovery's traces.
std::vector<std::string> exchanges(const std::string& script) {
    // Time scale 0 shrinks the library's half-second pauses between service look-ups to nothing,
    // so a script that loses a service does not keep the test waiting.
    ToolResult run = runSim(script, {"--time-scale", "0"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The lines keep the order in which they were printed, so the tests check sequence as well as
    // content. Other log lines are dropped; of the library's own traces only the start and end of
    // the motion recovery stay, to show which calls happen inside it.
    return linesStarting(run.out, {"svc ", "= ", "cb ", "I/vok_zantu-motion: VokMotionCmdRecover"});
}

// A type of 64 gives a result of -14 with no svc line before it: the call is refused before it
// reaches the service. For the types that pass, a script names only the type, and -1 and 0 arrive
// as the other two arguments.
TEST(VokSimMotion, EachEntryPointPrintsItsCallAndResult) {
    EXPECT_THAT(exchanges("motion register\n"
                          "motion start 3\n"
                          "motion stop 3\n"
                          "motion info 3 [1,-2]\n"
                          "motion start 64\n"),
                ElementsAre("svc motion registerCallback(L1)", "= 0",
                            "svc motion startMotionReco(3, -1, 0)", "= 0",
                            "svc motion stopMotionReco(3)", "= 0",
                            "svc motion sendInfoToMotion(3, [1, -2])", "= 0", "= -14"));
}

// The first word after cb is the callable's name: motion by default, mine after @mine. Each
// registration replaces the one before, so event 2 appears under mine alone. An empty callable
// (@-) still registers as L3, but event 3 prints nothing.
TEST(VokSimMotion, CallablesPrintWhatTheServiceSent) {
    EXPECT_THAT(exchanges("motion register\n"
                          "service motion event 1 [4,5]\n"
                          "motion register @mine\n"
                          "service motion event 2 []\n"
                          "motion register @-\n"
                          "service motion event 3 [1]\n"),
                ElementsAre("svc motion registerCallback(L1)", "= 0", "cb motion 1 [4, 5]",
                            "svc motion registerCallback(L2)", "= 0", "cb mine 2 []",
                            "svc motion registerCallback(L3)", "= 0"));
}

// The types were started as 9, then 2, and are replayed as 2, then 9: ascending, not in the order
// of the commands. The replayed calls have no "= " lines because no command of the script made
// them. The last event shows that the callable registered again as L2 still prints under its old
// name.
TEST(VokSimMotion, ARestartedServiceGetsTheCallableThenTheTypesInOrder) {
    EXPECT_THAT(
            exchanges("motion register\n"
                      "motion start 9\n"
                      "motion start 2\n"
                      "device restart motion\n"
                      "service motion event 1 [4,5]\n"),
            ElementsAre("svc motion registerCallback(L1)", "= 0",
                        "svc motion startMotionReco(9, -1, 0)", "= 0",
                        "svc motion startMotionReco(2, -1, 0)", "= 0",
                        "I/vok_zantu-motion: VokMotionCmdRecover +",
                        "svc motion registerCallback(L2)", "svc motion startMotionReco(2, -1, 0)",
                        "svc motion startMotionReco(9, -1, 0)",
                        "I/vok_zantu-motion: VokMotionCmdRecover -", "cb motion 1 [4, 5]"));
}

// Here the service is killed and started in two steps. The first pair of recovery traces encloses
// no calls; the second restores the callable and both types, and has to end before
// sendInfoToMotion goes out, so the service has its state back when the info arrives.
TEST(VokSimMotion, AServiceThatCameBackIsRestoredByTheFirstCall) {
    EXPECT_THAT(
            exchanges("motion register\n"
                      "motion start 9\n"
                      "motion start 2\n"
                      "device kill motion\n"
                      "device start motion\n"
                      "motion info 5 [1,2]\n"
                      "service motion event 2 []\n"),
            ElementsAre("svc motion registerCallback(L1)", "= 0",
                        "svc motion startMotionReco(9, -1, 0)", "= 0",
                        "svc motion startMotionReco(2, -1, 0)", "= 0",
                        "I/vok_zantu-motion: VokMotionCmdRecover +",
                        "I/vok_zantu-motion: VokMotionCmdRecover -",
                        "I/vok_zantu-motion: VokMotionCmdRecover +",
                        "svc motion registerCallback(L2)", "svc motion startMotionReco(2, -1, 0)",
                        "svc motion startMotionReco(9, -1, 0)",
                        "I/vok_zantu-motion: VokMotionCmdRecover -",
                        "svc motion sendInfoToMotion(5, [1, 2])", "= 0", "cb motion 2 []"));
}

// A null buffer of length 0 reaches the service as an empty list, just like []. Null with length 3
// is refused with -22 and makes no svc line. In a list, -1 is sent as the byte 255, and the answer
// set to 5 becomes the result of the next call.
TEST(VokSimFace, CommandsPassTheirBytesOrANullBuffer) {
    EXPECT_THAT(exchanges("face command 7 [1,2,255]\n"
                          "face command 7 []\n"
                          "face command 7 null 0\n"
                          "face command 7 null 3\n"
                          "service face answer sendCommand 5\n"
                          "face command -1 [-1]\n"),
                ElementsAre("svc face sendCommand(7, [1, 2, 255])", "= 0",
                            "svc face sendCommand(7, [])", "= 0", "svc face sendCommand(7, [])",
                            "= 0", "= -22", "svc face sendCommand(-1, [255])", "= 5"));
}

// Face is looked up per command: an impostor fails that command's interface check; an instance
// that dies as it receives the command fails it as a call to a dead process, with no recovery
// (face is never watched). The next command after the service's start finds it.
TEST(VokSimFace, ACommandFailsAloneWhenTheServiceIsNotThere) {
    struct Case {
        const char* script;
        const char* out;
    };
    for (const Case& c :
         {Case{"device impostor face\nface command 1 [1,2]\n",
               "I/vok_zantu-faceid: VokFaceIdSendCommand +\n"
               "E/vok-sim: associateClass: Expecting binder to have class "
               "'vendor.zantu.hardware.biometrics.kvfacerecognize.IBiometricsFaceRecognize' but "
               "descriptor is actually 'host.device.IImpostor'.\n"
               "E/vok_zantu-faceid: faceid aidl getService failed !\n"
               "= -13\n"},
          Case{"device kill face on sendCommand\nface command 1 [1,2]\n",
               "I/vok_zantu-faceid: VokFaceIdSendCommand +\n"
               "I/vok_zantu-faceid: link to faceid aidl service 1\n"
               "svc face sendCommand(1, [1, 2])\n"
               "E/vok_zantu-faceid: sendCommand service error !\n"
               "I/vok_zantu-faceid: VokFaceIdSendCommand -\n"
               "= -32\n"}}) {
        ToolResult run = runSim(std::string(c.script) + "device start face\nface command 2 []\n",
                                {"--time-scale", "0"});
        EXPECT_EQ(run.err, "") << c.script;
        EXPECT_EQ(run.status, 0) << c.script;
        EXPECT_EQ(run.out, std::string(c.out) +
                                   "I/vok_zantu-faceid: VokFaceIdSendCommand +\n"
                                   "I/vok_zantu-faceid: link to faceid aidl service 1\n"
                                   "svc face sendCommand(2, [])\n"
                                   "I/vok_zantu-faceid: VokFaceIdSendCommand -\n"
                                   "= 0\n")
                << c.script;
    }
}

// Each script is a single bad line, so the message starts with "! 1", the line number, and ends
// with the usage of the command.
TEST(VokSimMotionFace, MalformedCommandsShowTheirUsage) {
    struct Case {
        const char* script;
        const char* err;
    };
    for (const Case& c : {
                 Case{"motion register mine\n",
                      "! 1: expected @NAME or @-, got mine (usage: motion register [@NAME])\n"},
                 Case{"motion info 1 2\n",
                      "! 1: INTLIST: expected a list like [1,2,3], got 2 (usage: motion info TYPE "
                      "INTLIST)\n"},
                 Case{"face command 1 [256]\n",
                      "! 1: BYTELIST: out of range: 256 (usage: face command CODE BYTELIST|null "
                      "LENGTH)\n"},
                 Case{"face command 1 null\n",
                      "! 1: missing LENGTH (usage: face command CODE BYTELIST|null LENGTH)\n"},
         }) {
        ToolResult run = runSim(c.script, {"--time-scale", "0"});
        // The rows share these three checks, so the script is added to a failure to tell which row
        // it came from.
        EXPECT_EQ(run.err, c.err) << c.script;
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.out, "") << c.script;
    }
}

}  // namespace
}  // namespace vok::test
