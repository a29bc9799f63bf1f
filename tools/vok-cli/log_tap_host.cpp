// The host build: a sink of the host log. The host has no device log to keep the lines in;
// its stand-in writes them to standard error only while no sink is installed.
#include <host/log_capture.h>

#include "log_tap.h"

namespace vok::cli {

void tapLog(shell::Console& console) {
    host::log::addSink([&console](const host::log::Entry& entry) {
        console.line(host::log::formatBrief(entry));
    });
}

}  // namespace vok::cli
