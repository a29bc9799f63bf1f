// LogLine/F: one __android_log_print line by itself, captured by the device (F = 0) or
// filtered out by the log level (F = 1).
#pragma once

#include "session.h"

namespace bench {

void registerLogLine(Session& session);

}  // namespace bench
