// How every wrapper folds a remote call's binder status and the service's int32 answer into one
// result code.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <cstdint>

namespace vok {

// The non-zero code of a call that did not succeed, after errorLine at ERROR priority under tag.
// raw may be null.
int32_t HalCallFailure(const AStatus* raw, int32_t answer, const char* tag, const char* errorLine);

// 0 only when a status came back, it is OK and the service answered 0. Otherwise writes
// errorLine at ERROR priority under tag and returns a non-zero code: the answer for an OK
// status; the service-specific error (EX_SERVICE_SPECIFIC if that is 0); the transaction status
// of a failed transaction (STATUS_DEAD_OBJECT for a dead service); any other exception code; or
// STATUS_UNEXPECTED_NULL when no status came back at all.
// Inline, since nearly every call succeeds.
inline int32_t HalCallResult(const ndk::ScopedAStatus& status, int32_t answer, const char* tag,
                             const char* errorLine) {
    // A missing status is a failure. ScopedAStatus's getters other than isOk() dereference it,
    // as libbinder_ndk's do, so the raw pointer is tested first.
    const AStatus* raw = status.get();
    if (answer == 0 && raw != nullptr && AStatus_isOk(raw)) return 0;
    return HalCallFailure(raw, answer, tag, errorLine);
}

}  // namespace vok
