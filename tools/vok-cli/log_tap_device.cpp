// The device build: liblog's logger hook. Every line still goes to logd first.
#include <android/log.h>

#include <string>

#include "log_tap.h"

namespace vok::cli {

namespace {

// The hook is a plain function: set once, before the hook is installed.
shell::Console* gConsole = nullptr;

char priorityLetter(int32_t priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

void tap(const struct __android_log_message* message) {
    __android_log_logd_logger(message);
    std::string line(1, priorityLetter(message->priority));
    line += "/";
    line += message->tag != nullptr ? message->tag : "";
    line += ": ";
    line += message->message != nullptr ? message->message : "";
    gConsole->line(line);
}

}  // namespace

void routeLog(shell::Console& console, bool print) {
    // Without --log liblog's own logger stays: the lines go to logd only.
    if (!print) return;
    gConsole = &console;
    __android_log_set_logger(tap);
}

}  // namespace vok::cli
