// Where a session's lines come from: a script, a pipe, or a person at a terminal.
#pragma once

#include <istream>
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

// Plain lines from in, each after a prompt when interactive. An interactive session whose
// standard output is a terminal too gets line editing and history instead, in a build with
// line editing (lineEditing()); the lines then come from standard input.
std::unique_ptr<LineReader> makeLineReader(std::istream& in, bool interactive, Console& out);
// Whether this build has line editing (libedit).
bool lineEditing();

}  // namespace vok::shell
