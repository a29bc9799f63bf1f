// The aborts of libbinder_ndk: where a device's CHECK or LOG_ALWAYS_FATAL ends the process, the
// host ends it too, saying which call broke which rule.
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
