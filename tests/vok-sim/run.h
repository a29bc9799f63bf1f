// Runs vok-sim or vok-cli as a child process and collects what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vok::test {

struct ToolResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 if it did not exit normally
};

// Runs program with args; script (if not empty) is written to a file passed with --script.
ToolResult runScript(const std::string& program, const std::string& script,
                     std::vector<std::string> args = {});
// Feeds input on standard input, which is a pipe unless onTerminal.
ToolResult runWithInput(const std::string& program, const std::string& input, bool onTerminal,
                        std::vector<std::string> args = {});

#ifdef VOK_SIM_PATH
inline ToolResult runSim(const std::string& script, std::vector<std::string> args = {}) {
    return runScript(VOK_SIM_PATH, script, std::move(args));
}
inline ToolResult runSimWithInput(const std::string& input, bool onTerminal,
                                  std::vector<std::string> args = {}) {
    return runWithInput(VOK_SIM_PATH, input, onTerminal, std::move(args));
}
#endif

// A program with a pseudo-terminal of its own as its controlling terminal and standard input,
// output and error, as when a person runs it: Ctrl-C typed there interrupts it. With
// Output::Pipe its standard output and error go to a pipe instead, as when a person redirects
// them. Nothing waits for time to pass: waitFor reads until the text appears, with a generous
// limit that only keeps a broken run from hanging.
class Terminal {
  public:
    enum class Output { Terminal, Pipe };
    Terminal(const std::string& program, std::vector<std::string> args,
             Output output = Output::Terminal);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid > 0; }
    void type(const std::string& keys);
    // Reads until text appears after the previous match; false at the end of the output or at
    // the limit.
    bool waitFor(const std::string& text);
    // Reads to the end of the output and returns the exit status (-1 if it did not exit).
    int finish();
    const std::string& output() const { return received; }

  private:
    // Appends what the program wrote next; false at the end of its output or at deadline.
    bool readMore(std::chrono::steady_clock::time_point deadline);

    int master = -1;
    // Where the program's output is read: the terminal, or the pipe.
    int reading = -1;
    pid_t pid = -1;
    std::string received;
    size_t seen = 0;
};

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);
// Only the lines that start with one of prefixes.
std::vector<std::string> linesStarting(const std::string& text,
                                       const std::vector<std::string>& prefixes);

}  // namespace vok::test
