// The aborts of libbinder_ndk: where a device's CHECK or LOG_ALWAYS_FATAL ends the process, or a
// null pointer or a write out of bounds crashes it, the host ends it too, saying which call
// broke which rule.
#include <android/binder_auto_utils.h>

#include <cstdio>
#include <cstdlib>

#include "internal.h"

namespace host::binder::internal {

void fatal(const char* call, const char* rule) {
    fprintf(stderr, "%s: %s (a device aborts here)\n", call, rule);
    fflush(stderr);
    abort();
}

}  // namespace host::binder::internal

namespace ndk::internal {

void hostAbort(const char* call, const char* rule) {
    host::binder::internal::fatal(call, rule);
}

}  // namespace ndk::internal
