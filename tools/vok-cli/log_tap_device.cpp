// The device build: liblog's logger hook. Every line still goes to logd first.
#include <android/log.h>
#include <host/text.h>

#include "log_tap.h"

namespace vok::cli {

namespace {

// The hook is a plain function: set once, before the hook is installed.
shell::Console* tappedConsole = nullptr;

void tap(const struct __android_log_message* message) {
    __android_log_logd_logger(message);
    tappedConsole->line(
            host::text::formatBrief(message->priority, message->tag != nullptr ? message->tag : "",
                                    message->message != nullptr ? message->message : ""));
}

}  // namespace

void routeLog(shell::Console& console, bool print) {
    // Without --log liblog's own logger stays: the lines go to logd only.
    if (!print) return;
    tappedConsole = &console;
    __android_log_set_logger(tap);
}

}  // namespace vok::cli
