// Host stand-in for the NDK's platform additions to the binder object API: only the transaction
// flag that AIBinder_transact accepts. The platform's calls (AIBinder_setRequestingSid and the
// others) are not provided.
#pragma once

#include <android/binder_ibinder.h>

__BEGIN_DECLS

enum {
    // Clears the transaction's buffers once it is done, for data that must not linger (API 31).
    FLAG_CLEAR_BUF = 0x20,
};

__END_DECLS
