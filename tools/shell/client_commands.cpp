/*
 * Gathers the four client command groups into one vector for a tool's table.
 */
#include "client_commands.h"

namespace vok::shell {

std::vector<Group> clientCommands() {
    return {aoCommands(), druvoCommands(), motionCommands(), faceCommands()};
}

}  // namespace vok::shell
