// Host stand-in for the NDK's binder status API, with the real header's attributes and API
// levels.
#pragma once

#include <android/versioning.h>
#include <errno.h>
#include <stdint.h>
#include <sys/cdefs.h>

// Declares two kinds of error number and the AStatus object that joins them. A binder_status_t
// tells how a call or parcel operation went; a binder_exception_t tells what kind of failure a
// service reported. An AStatus made from either, or from a service's own number, belongs to the
// caller until AStatus_delete.
__BEGIN_DECLS

typedef int32_t binder_status_t;
typedef int32_t binder_exception_t;

enum {
    STATUS_OK = 0,
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would give a wider type.
    STATUS_UNKNOWN_ERROR = (-2147483647 - 1),
    STATUS_NO_MEMORY = -ENOMEM,
    STATUS_INVALID_OPERATION = -ENOSYS,
    STATUS_BAD_VALUE = -EINVAL,
    STATUS_BAD_TYPE = (STATUS_UNKNOWN_ERROR + 1),
    STATUS_NAME_NOT_FOUND = -ENOENT,
    STATUS_PERMISSION_DENIED = -EPERM,
    STATUS_NO_INIT = -ENODEV,
    STATUS_ALREADY_EXISTS = -EEXIST,
    STATUS_DEAD_OBJECT = -EPIPE,
    STATUS_FAILED_TRANSACTION = (STATUS_UNKNOWN_ERROR + 2),
    STATUS_BAD_INDEX = -EOVERFLOW,
    STATUS_NOT_ENOUGH_DATA = -ENODATA,
    STATUS_WOULD_BLOCK = -EWOULDBLOCK,
    STATUS_TIMED_OUT = -ETIMEDOUT,
    STATUS_UNKNOWN_TRANSACTION = -EBADMSG,
    STATUS_FDS_NOT_ALLOWED = (STATUS_UNKNOWN_ERROR + 7),
    // Counted up from the lowest int32_t, away from the negated errno values: -2147483648 + 8 =
    // -2147483640.
    STATUS_UNEXPECTED_NULL = (STATUS_UNKNOWN_ERROR + 8),
};

enum {
    EX_NONE = 0,
    EX_SECURITY = -1,
    EX_BAD_PARCELABLE = -2,
    EX_ILLEGAL_ARGUMENT = -3,
    EX_NULL_POINTER = -4,
    EX_ILLEGAL_STATE = -5,
    EX_NETWORK_MAIN_THREAD = -6,
    EX_UNSUPPORTED_OPERATION = -7,
    EX_SERVICE_SPECIFIC = -8,
    EX_PARCELABLE = -9,
    // The cause is a binder_status_t kept beside it: AStatus_fromStatus(STATUS_DEAD_OBJECT) gives
    // this exception, and AStatus_getStatus then returns STATUS_DEAD_OBJECT.
    EX_TRANSACTION_FAILED = -129,
};

struct AStatus;
typedef struct AStatus AStatus;

__attribute__((warn_unused_result)) AStatus* AStatus_newOk(void) __INTRODUCED_IN(29);
// An exception outside this list becomes EX_TRANSACTION_FAILED. message must not be null.
__attribute__((warn_unused_result)) AStatus* AStatus_fromExceptionCode(binder_exception_t exception)
        __INTRODUCED_IN(29);
__attribute__((warn_unused_result)) AStatus* AStatus_fromExceptionCodeWithMessage(
        binder_exception_t exception, const char* message) __INTRODUCED_IN(29);
// The number is the service's own; the exception code becomes EX_SERVICE_SPECIFIC, and
// AStatus_getServiceSpecificError returns the number.
__attribute__((warn_unused_result)) AStatus* AStatus_fromServiceSpecificError(
        int32_t serviceSpecific) __INTRODUCED_IN(29);
__attribute__((warn_unused_result)) AStatus* AStatus_fromServiceSpecificErrorWithMessage(
        int32_t serviceSpecific, const char* message) __INTRODUCED_IN(29);
// Every error, STATUS_UNEXPECTED_NULL included, is EX_TRANSACTION_FAILED carrying it.
__attribute__((warn_unused_result)) AStatus* AStatus_fromStatus(binder_status_t status)
        __INTRODUCED_IN(29);
// The getters dereference status.
bool AStatus_isOk(const AStatus* status) __INTRODUCED_IN(29);
binder_exception_t AStatus_getExceptionCode(const AStatus* status) __INTRODUCED_IN(29);
int32_t AStatus_getServiceSpecificError(const AStatus* status) __INTRODUCED_IN(29);
binder_status_t AStatus_getStatus(const AStatus* status) __INTRODUCED_IN(29);
// The text belongs to status, so it must not be used after AStatus_delete.
const char* AStatus_getMessage(const AStatus* status) __INTRODUCED_IN(29);
// A separate allocation, unlike the message: release it with AStatus_deleteDescription.
__attribute__((warn_unused_result)) const char* AStatus_getDescription(const AStatus* status)
        __INTRODUCED_IN(30);
void AStatus_deleteDescription(const char* description) __INTRODUCED_IN(30);
void AStatus_delete(AStatus* status) __INTRODUCED_IN(29);

__END_DECLS
