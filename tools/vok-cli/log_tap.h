// Where vok-cli sends the library's log lines: to the device's log as always, and with --log also
// to standard output, as vok-sim prints them ("P/TAG: TEXT"). The library is unchanged: the tap
// sits in the process's log.
#pragma once

#include "console.h"

namespace vok::cli {

// Installs the routing for the rest of the process; console must live as long. print: --log.
void routeLog(shell::Console& console, bool print);

}  // namespace vok::cli
