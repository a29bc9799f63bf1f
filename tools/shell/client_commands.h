// The client commands, one per entry point of the library, with the same tokens and output
// lines in every tool.
#pragma once

#include <vector>

#include "command.h"

namespace vok::shell {

Group aoCommands();
Group druvoCommands();
Group motionCommands();
Group faceCommands();
// The four, in that order.
std::vector<Group> clientCommands();

}  // namespace vok::shell
