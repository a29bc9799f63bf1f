// Where a session's lines come from: a script, a pipe, or a person at a terminal.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "console.h"

namespace vok::shell {

class LineReader {
  public:
    virtual ~LineReader() = default;
    // The next line without its newline; false at the end of input.
    virtual bool read(std::string* line) = 0;
};

// Where a tool's commands come from: the --script file, else standard input.
class Input {
  public:
    // False, after "PROGRAM: cannot open FILE: REASON" on standard error (the system's reason),
    // when the script cannot be read.
    // An empty script means standard input.
    bool open(const std::string& program, const std::string& script);
    // No script, and standard input is a terminal: a person types the commands.
    bool interactive() const { return onTerminal; }
    // Plain lines, each after a prompt when interactive. An interactive session whose standard
    // output is a terminal too gets line editing and a history instead, in a build with line
    // editing.
    std::unique_ptr<LineReader> reader(Console& out);

  private:
    std::ifstream file;
    bool fromScript = false;
    bool onTerminal = false;
};

}  // namespace vok::shell
