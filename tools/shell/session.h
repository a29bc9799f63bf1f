// Runs a tool's commands line by line: the help command, quit and exit, the refusal of control
// characters, the echo of each command, and the report of a bad line.
#pragma once

#include <functional>
#include <string>

#include "command.h"
#include "line_reader.h"

namespace vok::shell {

// The group of the help command, listing table: add it first, so that help comes first.
Group helpGroup(const CommandTable& table);

class Session {
  public:
    struct Settings {
        // A person at a terminal: a bad line is reported and the next one read.
        bool interactive = false;
        // Each command is printed as "vok> COMMAND" before its output.
        bool echo = false;
    };
    // settle runs after each command, before its errors are reported.
    Session(const CommandTable& table, Context& context, Settings settings,
            std::function<void()> settle);

    // Runs to the end of input, quit or exit, or when not interactive to the first bad line.
    // Returns the exit status: 2 after a bad line, else 0.
    int run(LineReader& in);

  private:
    enum class Outcome { Next, Bad, Quit };
    Outcome runLine(const std::string& line, size_t number);

    const CommandTable& table;
    Context& context;
    const Settings settings;
    const std::function<void()> settle;
};

}  // namespace vok::shell
