// vok-cli on the host: the client commands against the host platform layer, which declares no
// service, so every entry point gives up at once; the shell and the exit codes are vok-sim's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

ToolResult runCli(const std::string& script, std::vector<std::string> args = {}) {
    return runScript(VOK_CLI_PATH, script, std::move(args));
}

// The shell's errors on standard error, without its notes, which are vok-cli's own.
std::vector<std::string> shellErrors(const std::string& err) {
    return linesStarting(err, {"! "});
}

std::string notDeclared(const std::string& group, const std::string& instance) {
    return "# " + group + ": " + instance +
           " is not declared in the device's manifest, so the library does not look for it\n";
}

// The library's log goes to the device's log alone, as on a device; here that is nowhere.
TEST(VokCli, AnUndeclaredServiceIsRefusedAtOnceWithANoteOnWhy) {
    const std::string note =
            notDeclared("ao", "vendor.zantu.hardware.aoservice.IAOService/default");
    ToolResult run = runCli("ao init x\n");
    EXPECT_EQ(run.out, "= -13\n");
    EXPECT_EQ(run.err, note);
    EXPECT_EQ(run.status, 0);
    // Its log lines show no look-up, so no pause either.
    run = runCli("ao init x\n", {"--log"});
    EXPECT_EQ(run.out,
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "E/vok_zantu-ao: ao aidl getService failed !\n"
              "E/vok_zantu-ao: ao getService failed !\n"
              "= -13\n");
    EXPECT_EQ(run.err, note);
    EXPECT_EQ(run.status, 0);
}

// A note follows the result that says the service could not be reached, and only that one.
TEST(VokCli, EachServiceNotReachedIsNamed) {
    struct Case {
        const char* line;
        std::string err;
    };
    for (const Case& c : {
                 Case{"druvo send 1 2",
                      notDeclared("druvo",
                                  "vendor.zantu.hardware.camera.druvo.IDRUVOService/default")},
                 // No result code: asked all the same.
                 Case{"druvo capabilities",
                      notDeclared("druvo",
                                  "vendor.zantu.hardware.camera.druvo.IDRUVOService/default")},
                 Case{"motion start 1",
                      notDeclared("motion", "vendor.zantu.hardware.motion.IMotion/default")},
                 Case{"face command 1 []",
                      notDeclared("face",
                                  "vendor.zantu.hardware.biometrics.kvfacerecognize."
                                  "IBiometricsFaceRecognize/default")},
                 // Refused before any look-up.
                 Case{"face command 1 null 2", ""},
                 Case{"wait 0", ""},
         }) {
        ToolResult run = runCli(std::string(c.line) + "\n");
        EXPECT_EQ(run.err, c.err) << c.line;
        EXPECT_EQ(run.status, 0) << c.line;
    }
}

TEST(VokCli, EveryClientCommandCallsItsEntryPoint) {
    ToolResult run =
            runCli("ao init x\nao register-listener 3 1 2 @l\nao unregister-listener 3 1\n"
                   "ao register-pipeline 3 \"P3\"\nao run-command \"c\" \"p\"\n"
                   "druvo capabilities [7]\ndruvo register 1\ndruvo unregister 1\ndruvo send 1 2\n"
                   "motion register @-\nmotion start 1\nmotion stop 1\nmotion info 1 [1]\n"
                   "face command 7 [1,2,255]\nface command 7 null 3\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Without a connection the capabilities leave the vector as it was; a null buffer with a
    // length is refused before any look-up.
    EXPECT_THAT(linesOf(run.out),
                ElementsAre("= -13", "= -13", "= -13", "= -13", "= -13", "= [7]", "= -13", "= -13",
                            "= -13", "= -16", "= -16", "= -16", "= -16", "= -13", "= -22"));
}

TEST(VokCli, TheSimulatedDeviceIsVokSimsAlone) {
    const std::string why =
            " is a vok-sim command: the device here is real, and vok-cli only calls the services "
            "it runs (help lists vok-cli's commands)\n";
    for (const char* line : {"device kill ao", "service ao done 1 2 x", "device"}) {
        ToolResult run = runCli(std::string(line) + "\n");
        EXPECT_EQ(run.err, "! 1: `" + std::string(line) + "`" + why);
        EXPECT_EQ(run.status, 2);
    }
    ToolResult run = runCli("help service\n");
    EXPECT_EQ(run.err, "! 1: `service`" + why);
    EXPECT_EQ(run.status, 2);
}

TEST(VokCli, WaitTakesSeconds) {
    ToolResult run = runCli("wait 0\nwait 0.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    struct Case {
        const char* line;
        const char* err;
    };
    for (const Case& c :
         {Case{"wait", "! 1: missing SECONDS (usage: wait SECONDS)\n"},
          Case{"wait -1", "! 1: SECONDS: -1: must be from 0 to 86400 (usage: wait SECONDS)\n"},
          Case{"wait soon", "! 1: SECONDS: soon: not a number (usage: wait SECONDS)\n"},
          Case{"wait 0 0", "! 1: unexpected argument 0 (usage: wait SECONDS)\n"}}) {
        run = runCli(std::string(c.line) + "\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 2);
    }
}

TEST(VokCli, HelpListsTheClientCommandsAndWait) {
    ToolResult run = runCli("help\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(linesOf(run.out),
                ElementsAre("help", "ao init STRING",
                            "ao register-listener PIPELINE LISTENERID PARAM [@NAME]",
                            "ao unregister-listener PIPELINE LISTENERID",
                            "ao register-pipeline PIPELINE STRING", "ao run-command STRING STRING",
                            "druvo capabilities [INTLIST]", "druvo register TYPE [@NAME]",
                            "druvo unregister TYPE", "druvo send FIRST SECOND",
                            "motion register [@NAME]", "motion start TYPE", "motion stop TYPE",
                            "motion info TYPE INTLIST", "face command CODE BYTELIST|null LENGTH",
                            "wait SECONDS"));
    EXPECT_THAT(run.err, HasSubstr("# wait: "));
    EXPECT_THAT(run.err, Not(HasSubstr("# device")));
}

TEST(VokCli, TheCommandLine) {
    ToolResult run = runWithInput(VOK_CLI_PATH, "", false, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, StartsWith("usage: vok-cli [--script FILE] [--log] [--echo]\n"));
    run = runWithInput(VOK_CLI_PATH, "", false, {"--log=yes"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, StartsWith("vok-cli: --log takes no value\nusage: vok-cli "));
    run = runWithInput(VOK_CLI_PATH, "", false, {"--script", "/nonexistent/x.vok"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vok-cli: cannot open /nonexistent/x.vok: No such file or directory\n");
}

TEST(VokCli, StandardInputIsAScriptOrAPerson) {
    ToolResult run = runWithInput(VOK_CLI_PATH, "ao init x\n", false, {"--echo"});
    EXPECT_EQ(run.out, "vok> ao init x\n= -13\n");
    EXPECT_EQ(run.status, 0);
    run = runWithInput(VOK_CLI_PATH, "frob\nao init x\n", true);
    EXPECT_EQ(run.out, "vok> vok> = -13\nvok> \n");
    EXPECT_THAT(shellErrors(run.err), ElementsAre("! 1: unknown command `frob` (try help)"));
    EXPECT_EQ(run.status, 0);
}

// The same input through both tools ends with the same status and the same shell errors.
TEST(VokCli, ExitsWithVokSimsCodes) {
    struct Case {
        const char* input;
        bool terminal;
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c :
         {Case{"ao init x\n", false, {}, 0}, Case{"ao init x\nquit\nfrob\n", false, {}, 0},
          Case{"frob\nao init x\n", false, {}, 2}, Case{"ao init\n", false, {}, 2},
          Case{"ao init \"x\n", false, {}, 2}, Case{"ao init x\x1b[A\n", false, {}, 2},
          Case{"frob\nao init\n", true, {}, 0}, Case{"", false, {"--help"}, 0},
          Case{"", false, {"--bogus"}, 2}, Case{"", false, {"--script"}, 2},
          Case{"", false, {"--script", "/nonexistent/x.vok"}, 2}}) {
        ToolResult sim = runWithInput(VOK_SIM_PATH, c.input, c.terminal, c.args);
        ToolResult cli = runWithInput(VOK_CLI_PATH, c.input, c.terminal, c.args);
        EXPECT_EQ(sim.status, c.status) << c.input;
        EXPECT_EQ(cli.status, c.status) << c.input;
        if (c.args.empty()) {
            EXPECT_EQ(shellErrors(cli.err), shellErrors(sim.err)) << c.input;
        }
    }
}

}  // namespace
}  // namespace vok::test
