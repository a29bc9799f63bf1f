#include "HalCallResult.h"

#include <android/binder_status.h>
#include <android/log.h>

namespace vok {

int32_t HalCallResult(const ndk::ScopedAStatus& status, int32_t answer, const char* tag,
                      const char* errorLine) {
    // isOk() is false for a missing status, as libbinder_ndk's; its other getters would
    // dereference it, so the raw pointer is tested below.
    if (answer == 0 && status.isOk()) return 0;
    const AStatus* raw = status.get();
    __android_log_print(ANDROID_LOG_ERROR, tag, "%s", errorLine);
    if (raw == nullptr) return STATUS_UNEXPECTED_NULL;
    if (AStatus_isOk(raw)) return answer;
    // The out-value was never written by the service, so it cannot be the result.
    binder_exception_t exception = AStatus_getExceptionCode(raw);
    if (exception == EX_SERVICE_SPECIFIC) {
        int32_t error = AStatus_getServiceSpecificError(raw);
        return error != 0 ? error : EX_SERVICE_SPECIFIC;
    }
    if (exception == EX_TRANSACTION_FAILED) {
        binder_status_t transaction = AStatus_getStatus(raw);
        return transaction != STATUS_OK ? transaction : EX_TRANSACTION_FAILED;
    }
    return exception;
}

}  // namespace vok
