// A tool's command line: --NAME VALUE (or --NAME=VALUE) and --NAME flags, and --help.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vok::shell {

struct Option {
    std::string name;   // "--time-scale"
    std::string value;  // what the value is, "X"; empty for a flag
    std::string help;   // one line for --help
    // Takes the value (empty for a flag); returns why it is refused, or "" when taken.
    std::function<std::string(const std::string& value)> take;
};

// --NAME VALUE, kept in *out.
Option valueOption(std::string name, std::string value, std::string help, std::string* out);
// --NAME, which sets *out.
Option flagOption(std::string name, std::string help, bool* out);

// "usage: PROGRAM [--NAME VALUE]...", then a line for each option.
std::string usage(const std::string& program, const std::vector<Option>& options);
// Parses the arguments. Returns -1 to go on; 0 after --help, with the usage on standard output;
// 2 after a bad argument, with which and why, then the usage, on standard error.
int parseOptions(const std::string& program, const std::vector<Option>& options, int argc,
                 char** argv);

// For take: "" when text is a decimal number from low to high (*value set), else why not.
std::string checkNumber(const std::string& text, double low, double high, double* value);

}  // namespace vok::shell
