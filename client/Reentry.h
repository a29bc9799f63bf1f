// Refusal of an entry point called on the thread that already holds its client's lock: with
// nested binder calls a callable can run inside the library's own call to the service, and
// waiting for the lock there would hang the client for ever.
#pragma once

#include <android/log.h>

#include "VokMutex.h"

namespace vok {

// True, after an ERROR line naming entryPoint, when the calling thread holds lock; the entry
// point then returns kVokReentered.
inline bool RefuseReentry(const Mutex& lock, const char* tag, const char* entryPoint) {
    if (!lock.HeldByCurrentThread()) return false;
    __android_log_print(ANDROID_LOG_ERROR, tag, "%s called while its client's lock is held !",
                        entryPoint);
    return true;
}

}  // namespace vok
