// vok-cli --log: the library's log lines also on standard output, as vok-sim prints them
// ("P/TAG: TEXT"). The library is unchanged: the tap sits in the process's log.
#pragma once

#include "console.h"

namespace vok::cli {

// Installs the tap for the rest of the process; console must live as long.
void tapLog(shell::Console& console);

}  // namespace vok::cli
