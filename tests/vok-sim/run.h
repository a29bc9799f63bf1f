// Runs vok-sim as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace vok::test {

struct SimResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 if it did not exit normally
};

// Runs vok-sim with args; script (if not empty) is written to a file passed with --script.
SimResult runSim(const std::string& script, std::vector<std::string> args = {});
// Feeds input on standard input, which is a pipe unless onTerminal.
SimResult runSimWithInput(const std::string& input, bool onTerminal,
                          std::vector<std::string> args = {});

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);
// Only the lines that start with one of prefixes.
std::vector<std::string> linesStarting(const std::string& text,
                                       const std::vector<std::string>& prefixes);

}  // namespace vok::test
