// Why a service could not be reached: after a client command whose service the library could not
// reach, a note on standard error says whether its instance is missing from the device's manifest
// or not running.
#pragma once

#include <vector>

#include "command.h"

namespace vok::cli {

// Wraps the run of every command of the client groups ("ao", "druvo", "motion", "face").
void explainUnreachable(std::vector<shell::Group>& groups);

}  // namespace vok::cli
