// vok-sim's device and service commands, its error reports and its command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// One row of the table below: the script goes to a fresh vok-sim through runSim, and what it
// printed and returned is compared with the row. Two later tests declare a local Case of their
// own, which hides this one inside them.
struct Case {
    // Becomes the end of the test's name through the generator that closes the table, so it must
    // be unique there and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Must not be empty: runScript passes --script only for a script that has text.
    const char* script;
    const char* err;
    // 0 when the script ran to its end, 2 when a line stopped it. Notes that start with # also go
    // to standard error but leave the status at 0.
    int status;
};

// Holds no state, and needs none: a row starts its own process, so a service killed in one row is
// running again in the next.
class Scripts : public ::testing::TestWithParam<Case> {};

// The checks are EXPECT, not ASSERT, so a row that fails shows its error text, status and output
// together.
TEST_P(Scripts, PrintExactlyTheirErrorsAndExitStatus) {
    const Case& c = GetParam();
    ToolResult run = runSim(c.script);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    // Without a client call nothing reaches the services or the log.
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
        VokSim, Scripts,
        ::testing::Values(
                Case{"BlankAndCommentLinesAreSkipped", "# comment\n\n   \t\n  # indented\n", "", 0},
                Case{"EveryDeviceAndServiceCommandRuns",
                     "device kill ao hold\n"
                     "device release\n"
                     "device start ao after 3\n"
                     "device restart ao  # a comment after a command\n"
                     "device kill druvo at-link\n"
                     "device kill motion at-link hold\n"
                     "device kill face stale 2\n"
                     "device start face\n"
                     "device restart druvo stale 0\n"
                     "service ao nested on\n"
                     "service druvo nested off\n"
                     "service motion nested on\n"
                     "device undeclare motion\n"
                     "device declare motion\n"
                     "device impostor face\n"
                     "device start face\n"
                     "service ao answer init 7\n"
                     "service ao answer init fail\n"
                     "service ao answer init specific -3\n"
                     "service ao answer runCommandWithParams 0xffffffff\n"
                     "service ao answer init default\n"
                     "service druvo answer getCapabilities fail\n"
                     "service ao done 3 5 \"x \\\"y\\\"\"\n"
                     "service ao error 3 -1\n"
                     "service druvo capabilities 1 2\n"
                     "service druvo capabilities\n"
                     "service druvo capabilities fail\n"
                     "service druvo handles 0x10\n"
                     "service druvo event 1 2 [1,-2] [-9223372036854775808]\n"
                     "service motion event 1 []\n",
                     // With no client registered, every delivery and the release are no-ops.
                     "# nothing was held: no death notification to deliver\n"
                     "# the service holds no listener of pipeline 3: nobody received it\n"
                     "# the service holds no listener of pipeline 3: nobody received it\n"
                     "# the service holds no client of type 1: nobody received it\n"
                     "# the service holds no motion callback: nobody received it\n",
                     0},
                Case{"UnknownCommandStopsTheScriptAtItsLine", "device kill ao\n\nfrob 1\nhelp\n",
                     "! 3: unknown command `frob 1` (try help)\n", 2},
                Case{"UnknownVerb", "device frob ao\n",
                     "! 1: unknown command `device frob ao`; the device commands are start, kill, "
                     "kill SERVICE at-link, kill SERVICE stale, kill SERVICE on, release, restart, "
                     "restart SERVICE stale, declare, undeclare, impostor (help device)\n",
                     2},
                Case{"KillOfAStoppedService", "device kill ao\ndevice kill ao\n",
                     "! 2: ao is not running\n", 2},
                Case{"StartOfARunningService", "device start motion\n",
                     "! 1: motion is already running\n", 2},
                Case{"ServiceCommandOnAStoppedService", "device kill ao\nservice ao done 1 2 x\n",
                     "! 2: ao is not running\n", 2},
                Case{"UnknownService", "device kill camera\n",
                     "! 1: unknown service camera (ao, druvo, motion or face) (usage: device kill "
                     "SERVICE [hold])\n",
                     2},
                Case{"UnknownOperation", "service face answer init 1\n",
                     "! 1: unknown operation init of face (sendCommand) (usage: service SERVICE "
                     "answer OPERATION VALUE|fail|specific N|default)\n",
                     2},
                Case{"MissingArgument", "service ao done 1\n",
                     "! 1: missing RESULTVALUE (usage: service ao done PIPELINE RESULTVALUE "
                     "STRING)\n",
                     2},
                Case{"ExtraArgument", "device release now\n",
                     "! 1: unexpected argument now (usage: device release)\n", 2},
                Case{"NotAnInteger", "service ao error 1 \"2\"\n",
                     "! 1: ERRCODE: not an integer: \"2\" (usage: service ao error PIPELINE "
                     "ERRCODE)\n",
                     2},
                Case{"IntegerOutOfRange", "service ao error 1 0x100000000\n",
                     "! 1: ERRCODE: out of range: 0x100000000 (usage: service ao error PIPELINE "
                     "ERRCODE)\n",
                     2},
                Case{"ByteListElementOutOfRange", "service druvo event 1 2 [1] [x]\n",
                     "! 1: LONGLIST: not an integer: x (usage: service druvo event TYPE "
                     "EVENTCODE INTLIST LONGLIST)\n",
                     2},
                Case{"UnterminatedString", "service ao done 1 2 \"abc\n",
                     "! 1: unterminated string\n", 2},
                Case{"UnknownEscape", "service ao done 1 2 \"a\\qb\"\n",
                     "! 1: unknown escape \\q in a string\n", 2},
                Case{"BlankInsideAList", "service motion event 1 [1, 2]\n",
                     "! 1: blank in list [1, 2] (a list is written [1,2,3], without blanks)\n", 2},
                Case{"ListWithoutItsBracket", "motion info 2 [10,20  \n",
                     "! 1: missing ] in list [10,20 (a list is written [1,2,3])\n", 2},
                Case{"ListFollowedByText", "service motion event 1 [1,2]x\n",
                     "! 1: a list must be followed by a blank: [1,2]x\n", 2},
                Case{"EmptyListElement", "service motion event 1 [1,,2]\n",
                     "! 1: empty element in list [1,,2]\n", 2},
                Case{"NestedOfAServiceWithoutCallbacks", "service face nested on\n",
                     "! 1: face takes no callbacks (ao, druvo or motion) (usage: service SERVICE "
                     "nested on|off)\n",
                     2},
                Case{"NestedNeitherOnNorOff", "service ao nested yes\n",
                     "! 1: expected on or off, got yes (usage: service SERVICE nested on|off)\n",
                     2},
                Case{"NestedOfAStoppedService", "device kill ao\nservice ao nested on\n",
                     "! 2: ao is not running\n", 2},
                Case{"AtLinkTakesOnlyHold", "device kill ao at-link now\n",
                     "! 1: unexpected argument now (usage: device kill SERVICE at-link [hold])\n",
                     2},
                Case{"AtLinkOfAStoppedService", "device kill ao\ndevice kill ao at-link\n",
                     "! 2: ao is not running\n", 2},
                Case{"StaleWithoutACount", "device kill ao stale\n",
                     "! 1: missing N (usage: device kill SERVICE stale N)\n", 2},
                Case{"NegativeStaleCount", "device restart ao stale -1\n",
                     "! 1: N: must not be negative (usage: device restart SERVICE stale N)\n", 2},
                Case{"StaleRestartOfAStoppedService",
                     "device kill motion\ndevice restart motion stale 1\n",
                     "! 2: motion is not running\n", 2},
                Case{"NegativeLookUpCount", "device kill ao\ndevice start ao after -1\n",
                     "! 2: N: must not be negative (usage: device start SERVICE [after N])\n", 2}),
        [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Help is split over two streams: the group headings go to standard error and the usages to
// standard output.
TEST(VokSim, HelpListsTheCommands) {
    ToolResult run = runSim("help\n");
    EXPECT_EQ(run.status, 0);
    // Each group under a heading for the person reading, which stays out of the transcript.
    for (const char* group : {"help", "device", "service", "ao", "druvo", "motion", "face"}) {
        EXPECT_THAT(run.err, HasSubstr(std::string("# ") + group + ": ")) << group;
    }
    // Rules out the character anywhere in the output, so a usage or description that contained #
    // would fail here too.
    EXPECT_THAT(run.out, Not(HasSubstr("#")));
    // The newline at the end pins the end of the usage: the same words with a further argument
    // after them would not match.
    EXPECT_THAT(run.out, HasSubstr("device start SERVICE [after N]\n"));
    EXPECT_THAT(run.out, HasSubstr("service druvo event TYPE EVENTCODE INTLIST LONGLIST\n"));
    // Variants of a verb that also has a plainer form, or that take a choice of words; each must
    // be listed with a usage of its own.
    for (const char* usage :
         {"device kill SERVICE at-link [hold]\n", "device kill SERVICE stale N\n",
          "device restart SERVICE stale N\n", "service SERVICE nested on|off\n"}) {
        EXPECT_THAT(run.out, HasSubstr(usage));
    }
}

// On a pipe the input is treated like a script file: no prompt, and the first error ends the run
// with status 2.
TEST(VokSim, StandardInputThatIsNotATerminalRunsAsAScript) {
    ToolResult run = runSimWithInput("device kill ao\nfrob\nhelp\n", false);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "! 2: unknown command `frob` (try help)\n");
    EXPECT_EQ(run.status, 2);
}

// Only standard input is a terminal here; output and errors are still collected apart, so prompts
// and error lines can be compared separately.
TEST(VokSim, ATerminalGetsAPromptAndGoesOnAfterAnError) {
    ToolResult run = runSimWithInput("frob\ndevice kill ao\ndevice kill ao\n", true);
    // Three lines give four prompts: one before each line and one more that meets the end of the
    // input. The newline then closes that last prompt's line.
    EXPECT_EQ(run.out, "vok> vok> vok> vok> \n");
    EXPECT_EQ(run.err, "! 1: unknown command `frob` (try help)\n! 3: ao is not running\n");
    // Two commands failed, yet the status is 0, unlike in a script, where one failure gives 2.
    EXPECT_EQ(run.status, 0);
}

TEST(VokSim, HelpOptionPrintsTheUsageAndSucceeds) {
    ToolResult run = runSimWithInput("", false, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, StartsWith("usage: vok-sim [--script FILE] [--format brief|threadtime] "
                                    "[--time-scale X] [--trace] [--echo]\n"));
    // The newline and indentation match the option's own line of description; "--echo" alone would
    // already be found in the usage line above.
    EXPECT_THAT(run.out, HasSubstr("\n  --echo "));
    EXPECT_EQ(run.err, "");
}

// A bad argument is named with the reason, then comes the usage that --help prints.
TEST(VokSim, BadOptionsSayWhyThenShowTheUsage) {
    // Taken from the program itself, so a change to the usage text needs no change here; the test
    // before this one checks its content.
    const std::string usage = runSimWithInput("", false, {"--help"}).out;
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Options are given both as two arguments and joined by =. The message is the same for both
    // forms: --time-scale=fast is reported as "--time-scale fast".
    for (const Case& c : {Case{{"--format", "xml"}, "--format xml: expected brief or threadtime"},
                          Case{{"--time-scale", "-1"}, "--time-scale -1: must be 0 or more"},
                          Case{{"--time-scale=fast"}, "--time-scale fast: not a number"},
                          Case{{"--frob"}, "unknown option --frob"},
                          Case{{"--script"}, "--script needs a value (FILE)"},
                          Case{{"--trace=yes"}, "--trace takes no value"},
                          Case{{"tour.vok"}, "unexpected argument tour.vok"}}) {
        ToolResult run = runSimWithInput("", false, c.args);
        EXPECT_EQ(run.status, 2) << c.reason;
        // The whole text is compared: for --frob it is "vok-sim: unknown option --frob", a
        // newline, then the usage.
        EXPECT_EQ(run.err, std::string("vok-sim: ") + c.reason + "\n" + usage);
        // Asked for with --help, the usage goes to standard output; after a bad argument it goes
        // to standard error and this stream stays empty.
        EXPECT_EQ(run.out, "");
    }
}

// With the system's reason.
TEST(VokSim, AScriptThatCannotBeOpenedIsAnError) {
    struct Case {
        const char* path;
        const char* err;
    };
    // The two paths fail differently: the first does not exist, while a directory can be opened
    // for reading on POSIX systems and gives its error only when it is read. Both must be reported
    // as a file that cannot be opened.
    for (const Case& c : {Case{"/nonexistent/x.vok",
                               "vok-sim: cannot open /nonexistent/x.vok: No such file or "
                               "directory\n"},
                          Case{"/", "vok-sim: cannot open /: Is a directory\n"}}) {
        // Not runSim, which would write a script file of its own and pass that path instead of the
        // one under test.
        ToolResult run = runSimWithInput("", false, {"--script", c.path});
        EXPECT_EQ(run.status, 2) << c.path;
        // The exact match also shows that no usage follows, unlike after a bad option, though the
        // status is 2 in both cases.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.path;
    }
}

}  // namespace
}  // namespace vok::test
