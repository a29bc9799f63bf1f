// The shell vok-sim shares with vok-cli: help, quit and exit, suggestions for unknown commands,
// refused control characters, the echo of commands and line editing at a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A line to refuse and the exact text expected on standard error, with its final newline.
struct Refusal {
    const char* line;
    const char* err;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// A script stops at the refused line; nothing of it runs.
TEST_P(Refusals, NameTheProblemWithTheWholeLine) {
    // The valid second command gives the script something to run after the refused line. Because
    // err is compared as a whole, a second message would fail the test as well.
    ToolResult run = runSim(std::string(GetParam().line) + "\ndevice kill ao\n");
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

// Near misses get a suggestion, a bare group name gets the list of its commands, and a word close
// to nothing gets only "try help". The message quotes the line without the blanks around it.
// Columns count from 1: the 11 characters of ao init "x" put the escape character at column 12.
INSTANTIATE_TEST_SUITE_P(
        VokSimShell, Refusals,
        ::testing::Values(
                Refusal{"ao regster-listener 3 1 2",
                        "! 1: unknown command `ao regster-listener 3 1 2`: did you mean `ao "
                        "register-listener`? (help ao)\n"},
                Refusal{"  servce ao done 3 1 x  ",
                        "! 1: unknown command `servce ao done 3 1 x`: did you mean `service ao "
                        "done`? (help service)\n"},
                Refusal{"service druvo evnt 1 2 [] []",
                        "! 1: unknown command `service druvo evnt 1 2 [] []`: did you mean "
                        "`service druvo event`? (help service)\n"},
                Refusal{"device kil ao",
                        "! 1: unknown command `device kil ao`: did you mean "
                        "`device kill`? (help device)\n"},
                Refusal{"hlep", "! 1: unknown command `hlep`: did you mean `help`?\n"},
                Refusal{"ao",
                        "! 1: unknown command `ao`; the ao commands are init, "
                        "register-listener, unregister-listener, register-pipeline, "
                        "run-command (help ao)\n"},
                Refusal{"frob 1 2 3 4", "! 1: unknown command `frob 1 2 3 4` (try help)\n"},
                // An arrow key at a terminal without line editing.
                Refusal{"ao init \"x\"\x1b[A",
                        "! 1: control character ^[ (0x1b) at column 12: a command is plain "
                        "text\n"},
                Refusal{"ao\x7f init",
                        "! 1: control character ^? (0x7f) at column 3: a command "
                        "is plain text\n"},
                Refusal{"ao init \"\x01\"",
                        "! 1: control character ^A (0x01) at column 10: a "
                        "command is plain text\n"},
                Refusal{"quit now", "! 1: quit takes no arguments\n"},
                Refusal{"help frob",
                        "! 1: no command starts with `frob` (the groups are help, "
                        "device, service, ao, druvo, motion, face)\n"}),
        [](const ::testing::TestParamInfo<Refusal>& info) {
            // Test names may hold only letters, digits and underscores, which the lines themselves
            // would break, so the index names them: Line0, Line1 and so on.
            return "Line" + std::to_string(info.index);
        });

TEST(VokSimShell, TabsAndCarriageReturnsAreBlanks) {
    // The tab separates two words, and the carriage return before the newline is what a script
    // with CRLF line ends would contain.
    ToolResult run = runSim("device\tkill ao\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(VokSimShell, QuitAndExitEndTheSessionLikeTheEndOfInput) {
    for (const char* word : {"quit", "exit"}) {
        // The frob after the word is a probe: had it been read, it would have ended the script
        // with an error and status 2.
        ToolResult run = runSim(std::string("device kill ao\n") + word + "\nfrob\n");
        EXPECT_EQ(run.err, "") << word;
        EXPECT_EQ(run.status, 0) << word;
        // At a terminal too, where an error would not have ended it.
        run = runSimWithInput(std::string("frob\n") + word + "\nfrob\n", true);
        // Only standard input is the terminal in this run, so out holds the two prompts without
        // the typed text. One prompt is for the first frob and one for the word that ends the
        // session; a third would mean that it went on. Status 0 shows that the earlier error does
        // not count against the exit.
        EXPECT_EQ(run.out, "vok> vok> ") << word;
        EXPECT_EQ(run.err, "! 1: unknown command `frob` (try help)\n") << word;
        EXPECT_EQ(run.status, 0) << word;
    }
}

TEST(VokSimShell, HelpOfAGroupGivesEachCommandALine) {
    ToolResult run = runSim("help ao\n");
    EXPECT_EQ(run.status, 0);
    // Usages start at the left margin and explanations are indented by four spaces. The test of
    // leading words relies on this to tell them apart.
    EXPECT_EQ(run.out,
              "ao init STRING\n"
              "    VokAoInit: the service's init with STRING\n"
              "ao register-listener PIPELINE LISTENERID PARAM [@NAME]\n"
              "    VokAoRegisterListener with a callable NAME (default ao:PIPELINE, @- for an "
              "empty one) that prints cb NAME ERRCODE RESULTVALUE \"DATA\"\n"
              "ao unregister-listener PIPELINE LISTENERID\n"
              "    VokAoUnregisterListener: the pipeline's records go too\n"
              "ao register-pipeline PIPELINE STRING\n"
              "    VokAoRegisterPipelineWithParams: the pipeline with its parameter string\n"
              "ao run-command STRING STRING\n"
              "    VokAoRunCommandWithParams: a command and its parameters, nothing recorded\n");
    EXPECT_EQ(run.err, "");
}

// A placeholder in a usage matches too: "service motion" also finds the commands written as
// service SERVICE, since motion can stand in that place, and lists them with the motion event
// command.
TEST(VokSimShell, HelpOfLeadingWordsGivesTheCommandsThatStartSo) {
    struct Case {
        const char* words;
        std::vector<std::string> usages;
    };
    for (const Case& c :
         {Case{"device kill",
               {"device kill SERVICE [hold]", "device kill SERVICE at-link [hold]",
                "device kill SERVICE stale N", "device kill SERVICE on OPERATION [hold]"}},
          Case{"service motion",
               {"service SERVICE answer OPERATION VALUE|fail|specific N|default",
                "service SERVICE nested on|off", "service motion event TYPE LIST"}},
          Case{"face", {"face command CODE BYTELIST|null LENGTH"}}}) {
        ToolResult run = runSim(std::string("help ") + c.words + "\n");
        EXPECT_EQ(run.status, 0) << c.words;
        std::vector<std::string> usages;
        for (const std::string& line : linesOf(run.out)) {
            // rfind with position 0 looks only at the start of the line, so this keeps the usages
            // and drops the indented explanations.
            if (line.rfind("    ", 0) != 0) usages.push_back(line);
        }
        EXPECT_EQ(usages, c.usages) << c.words;
    }
}

TEST(VokSimShell, EchoPrintsEachCommandBeforeItsOutput) {
    // The comment and the empty line are not echoed, and the blanks around the device command are
    // gone from its echo. Once face is undeclared, its look-up fails: the command gives -13 with
    // no svc line. The library's error log goes to standard output with the rest, so err stays
    // empty.
    ToolResult run =
            runSim("ao init \"x\"\n# a comment\n\n   device undeclare face   \n"
                   "face command 1 []\n",
                   {"--echo", "--time-scale", "0"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "vok> ao init \"x\"\n"
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "svc ao init(\"x\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "= 0\n"
              "vok> device undeclare face\n"
              "vok> face command 1 []\n"
              "I/vok_zantu-faceid: VokFaceIdSendCommand +\n"
              "E/vok_zantu-faceid: faceid aidl getService failed !\n"
              "= -13\n");
    // A bad line is echoed too, before its error.
    run = runSim("service ao done 1\n", {"--echo"});
    // No "= " line follows the echo, because the command is refused before any call is made.
    EXPECT_EQ(run.out, "vok> service ao done 1\n");
    EXPECT_EQ(run.err,
              "! 1: missing RESULTVALUE (usage: service ao done PIPELINE RESULTVALUE STRING)\n");
}

// The whole terminal round: a line edited with the cursor keys, then recalled from history.
TEST(VokSimShell, ATerminalEditsLinesAndKeepsAHistory) {
    if (!VOK_LINE_EDITING) GTEST_SKIP() << "built without line editing";
    Terminal terminal(VOK_SIM_PATH, {"--time-scale", "0"});
    // The steps build on one another, so they use ASSERT: after a failed one, each later wait
    // could run to its own limit before giving up.
    ASSERT_TRUE(terminal.started());
    // Typing starts only after the prompt has appeared, when the program is ready to take a line.
    ASSERT_TRUE(terminal.waitFor("vok> "));
    // Left arrow, then "e": the e lands before the closing quote.
    terminal.type("ao init \"d\"\x1b[De\r");
    ASSERT_TRUE(terminal.waitFor("svc ao init(\"de\")")) << terminal.output();
    // The result and the new prompt are consumed here, so that the waits after the second command
    // cannot be met by output of the first.
    ASSERT_TRUE(terminal.waitFor("= 0"));
    ASSERT_TRUE(terminal.waitFor("vok> "));
    // Up arrow: the same line again.
    terminal.type("\x1b[A\r");
    // The search starts after the previous match, so the same call has to be printed a second
    // time. The recalled line on the screen does not satisfy it, as it lacks the "svc ao init("
    // form.
    ASSERT_TRUE(terminal.waitFor("svc ao init(\"de\")")) << terminal.output();
    ASSERT_TRUE(terminal.waitFor("vok> "));
    terminal.type("quit\r");
    EXPECT_EQ(terminal.finish(), 0);
    // Had the arrow keys reached the shell as plain bytes, their escape character would have been
    // refused with this message, as in the table of refusals above.
    EXPECT_THAT(terminal.output(), Not(HasSubstr("control character")));
    EXPECT_THAT(terminal.output(), Not(HasSubstr("unknown command")));
}

// As in a shell: the line goes, a new prompt comes, the session and the device stay. With its
// output on the terminal the line editor reads the keys, with its output redirected the
// terminal's own line discipline does.
TEST(VokSimShell, CtrlCAtThePromptDiscardsTheLine) {
    for (Terminal::Output output : {Terminal::Output::Terminal, Terminal::Output::Pipe}) {
        SCOPED_TRACE(output == Terminal::Output::Terminal ? "output on the terminal"
                                                          : "output to a pipe");
        Terminal terminal(VOK_SIM_PATH, {"--time-scale", "0"}, output);
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.waitFor("vok> "));
        terminal.type("device kill ao\r");
        ASSERT_TRUE(terminal.waitFor("vok> "));
        terminal.type("ao init \"x");
        terminal.type("\x03");
        ASSERT_TRUE(terminal.waitFor("vok> ")) << terminal.output();
        // At an empty prompt too.
        terminal.type("\x03");
        ASSERT_TRUE(terminal.waitFor("vok> ")) << terminal.output();
        // The device is as the session left it.
        terminal.type("device kill ao\r");
        ASSERT_TRUE(terminal.waitFor("ao is not running")) << terminal.output();
        ASSERT_TRUE(terminal.waitFor("vok> "));
        // Ctrl-D ends the session. The line editor prints its prompt before it takes the
        // terminal over, and a Ctrl-D typed before that is the line discipline's end of file,
        // which reaches the editor as a NUL: Ctrl-L, which only the editor answers, shows that
        // it reads the keys. Without line editing the line discipline reads them throughout.
        if (VOK_LINE_EDITING && output == Terminal::Output::Terminal) {
            terminal.type("\x0c");
            ASSERT_TRUE(terminal.waitFor("\x1b[2J")) << terminal.output();
            ASSERT_TRUE(terminal.waitFor("vok> "));
        }
        terminal.type("\x04");
        EXPECT_EQ(terminal.finish(), 0);
        EXPECT_THAT(terminal.output(), Not(HasSubstr("init(")));
        EXPECT_THAT(terminal.output(), Not(HasSubstr("unterminated")));
    }
}

// A command that waits cannot be cut short: Ctrl-C then ends the session, as it would any
// program (here during the camera client's look-ups after its service died).
TEST(VokSimShell, CtrlCWhileACommandWaitsEndsTheSession) {
    Terminal terminal(VOK_SIM_PATH, {"--time-scale", "1"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("vok> "));
    terminal.type("druvo register 1\r");
    ASSERT_TRUE(terminal.waitFor("= 0"));
    ASSERT_TRUE(terminal.waitFor("vok> "));
    terminal.type("device kill druvo\r");
    ASSERT_TRUE(terminal.waitFor("the library looks again")) << terminal.output();
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), -1);
}

}  // namespace
}  // namespace vok::test
