// The host build: a sink of the host log, always, since the host's stand-in writes the lines to
// standard error while no sink is installed, where a device keeps them in its log. There is no
// device log here, so the lines not printed go nowhere.
#include <host/log_capture.h>

#include "log_tap.h"

namespace vok::cli {

void routeLog(shell::Console& console, bool print) {
    host::log::addSink([&console, print](const host::log::Entry& entry) {
        if (print) console.line(host::log::formatBrief(entry));
    });
}

}  // namespace vok::cli
