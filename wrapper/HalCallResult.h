// How every wrapper folds a remote call's binder status and the service's int32 answer into one
// result code.
#pragma once

#include <android/binder_auto_utils.h>

#include <cstdint>

namespace vok {

// 0 only when a status came back, it is OK and the service answered 0. Otherwise writes
// errorLine at ERROR priority under tag and returns a non-zero code: the answer for an OK
// status; the service-specific error (EX_SERVICE_SPECIFIC if that is 0); the transaction status
// of a failed transaction (STATUS_DEAD_OBJECT for a dead service); any other exception code; or
// STATUS_UNEXPECTED_NULL when no status came back at all.
int32_t HalCallResult(const ndk::ScopedAStatus& status, int32_t answer, const char* tag,
                      const char* errorLine);

}  // namespace vok
