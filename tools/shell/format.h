// How the tools write values in their output lines: strings as C literals, lists as "[1, 2]".
// The device build of vok-cli has no host layer, so the shell keeps its own copy of the format
// the simulated device uses for its svc lines; vok-sim's tests hold the two together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vok::shell {

// "a\"b\n"; other control and non-ASCII bytes as three-digit octal escapes.
std::string quoteString(const std::string& s);
std::string formatList(const std::vector<int32_t>& values);  // [1, -2]
std::string formatList(const std::vector<int64_t>& values);
// "cb NAME ARGS" ("cb NAME" without arguments).
std::string formatCallable(const std::string& name, const std::string& args);

}  // namespace vok::shell
