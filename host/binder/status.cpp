// Status objects, as libbinder_ndk builds them on libbinder's Status: an exception kept as made or
// read, one error code and a message. What the getters report goes through the NDK's pruning.
#include <android/binder_status.h>
#include <android/log.h>

#include <cstring>
#include <string>

#include "internal.h"
#include "parcel_internal.h"

namespace host::binder::internal {

// libbinder's names for the exceptions; an unknown one is shown as its number.
std::string exceptionName(int32_t exception) {
    switch (exception) {
        case EX_NONE:
            return "EX_NONE";
        case EX_SECURITY:
            return "EX_SECURITY";
        case EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case EX_PARCELABLE:
            return "EX_PARCELABLE";
        // Outside the NDK's list, so a status holding it reports EX_TRANSACTION_FAILED from
        // AStatus_getExceptionCode, while the description still shows -128 and this name.
        case -128:
            return "EX_HAS_REPLY_HEADER";
        case EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return std::to_string(exception);
    }
}

// libutils' statusToString: the name, or the number and its errno text.
std::string statusName(int32_t status) {
    switch (status) {
        case STATUS_OK:
            return "OK";
        case STATUS_UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case STATUS_NO_MEMORY:
            return "NO_MEMORY";
        case STATUS_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case STATUS_BAD_VALUE:
            return "BAD_VALUE";
        case STATUS_BAD_TYPE:
            return "BAD_TYPE";
        case STATUS_NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case STATUS_PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case STATUS_NO_INIT:
            return "NO_INIT";
        case STATUS_ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case STATUS_DEAD_OBJECT:
            return "DEAD_OBJECT";
        case STATUS_FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case STATUS_BAD_INDEX:
            return "BAD_INDEX";
        case STATUS_NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case STATUS_WOULD_BLOCK:
            return "WOULD_BLOCK";
        case STATUS_TIMED_OUT:
            return "TIMED_OUT";
        case STATUS_UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case STATUS_FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case STATUS_UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
        default:
            // Statuses of this kind are negated errno values, so the sign is flipped for strerror:
            // -5 gives "-5 (" and the text of errno 5. The makers below prune first, so only a
            // status filled in elsewhere gets here.
            return std::to_string(status) + " (" + strerror(-status) + ")";
    }
}

std::string describeStatus(int32_t exception, int32_t errorCode, const std::string& message) {
    if (exception == EX_NONE) return "No error";
    std::string text =
            "Status(" + std::to_string(exception) + ", " + exceptionName(exception) + "): '";
    if (exception == EX_SERVICE_SPECIFIC) {
        text += std::to_string(errorCode) + ": ";
    } else if (exception == EX_TRANSACTION_FAILED) {
        text += statusName(errorCode) + ": ";
    }
    return text + message + "'";
}

}  // namespace host::binder::internal

namespace {

using host::binder::pruneException;
using host::binder::pruneStatus;
using host::binder::internal::fatal;

// Stores the values exactly as given, so callers prune beforehand. The call argument is the public
// function's own name, which a fatal error reports. The caller owns the result and frees it with
// AStatus_delete.
AStatus* makeStatus(int32_t exception, int32_t errorCode, const char* message, const char* call) {
    // libbinder copies the message into a String8, which takes its length first.
    if (message == nullptr) fatal(call, "message is null (a device takes its length)");
    auto* status = new AStatus;
    status->exception = exception;
    status->errorCode = errorCode;
    status->message = message;
    return status;
}

const AStatus& checked(const AStatus* status, const char* call) {
    // The dereference below relies on fatal not returning.
    if (status == nullptr) fatal(call, "status is null (a device dereferences it)");
    return *status;
}

}  // namespace

namespace host::binder {

binder_status_t pruneStatus(binder_status_t status) {
    switch (status) {
        case STATUS_OK:
        case STATUS_UNKNOWN_ERROR:
        case STATUS_NO_MEMORY:
        case STATUS_INVALID_OPERATION:
        case STATUS_BAD_VALUE:
        case STATUS_BAD_TYPE:
        case STATUS_NAME_NOT_FOUND:
        case STATUS_PERMISSION_DENIED:
        case STATUS_NO_INIT:
        case STATUS_ALREADY_EXISTS:
        case STATUS_DEAD_OBJECT:
        case STATUS_FAILED_TRANSACTION:
        case STATUS_BAD_INDEX:
        case STATUS_NOT_ENOUGH_DATA:
        case STATUS_WOULD_BLOCK:
        case STATUS_TIMED_OUT:
        case STATUS_UNKNOWN_TRANSACTION:
        case STATUS_FDS_NOT_ALLOWED:
        case STATUS_UNEXPECTED_NULL:
            return status;
        default:
            internal::platformLog(ANDROID_LOG_WARN, nullptr,
                                  "PruneStatusT: Unknown status_t (" +
                                          internal::statusName(status) +
                                          ") pruned into STATUS_UNKNOWN_ERROR");
            return STATUS_UNKNOWN_ERROR;
    }
}

binder_exception_t pruneException(int32_t exception) {
    switch (exception) {
        case EX_NONE:
        case EX_SECURITY:
        case EX_BAD_PARCELABLE:
        case EX_ILLEGAL_ARGUMENT:
        case EX_NULL_POINTER:
        case EX_ILLEGAL_STATE:
        case EX_NETWORK_MAIN_THREAD:
        case EX_UNSUPPORTED_OPERATION:
        case EX_SERVICE_SPECIFIC:
        case EX_PARCELABLE:
        case EX_TRANSACTION_FAILED:
            return exception;
        default:
            internal::platformLog(ANDROID_LOG_WARN, nullptr,
                                  "PruneException: Unknown binder exception (" +
                                          std::to_string(exception) +
                                          ") pruned into EX_TRANSACTION_FAILED");
            return EX_TRANSACTION_FAILED;
    }
}

}  // namespace host::binder

AStatus* AStatus_newOk() {
    // Nothing is set here, so the default values of AStatus have to mean success, with EX_NONE as
    // the exception.
    return new AStatus;
}

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
    return AStatus_fromExceptionCodeWithMessage(exception, "");
}

AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
    // An exception outside the NDK's list is a failed transaction, with its status.
    const binder_exception_t pruned = pruneException(exception);
    // Only a failed transaction carries a status. EX_ILLEGAL_STATE is stored with STATUS_OK, so
    // AStatus_getStatus gives STATUS_OK although AStatus_isOk is false. EX_SERVICE_SPECIFIC made
    // this way reads back as service error 0.
    return makeStatus(pruned,
                      pruned == EX_TRANSACTION_FAILED ? STATUS_FAILED_TRANSACTION : STATUS_OK,
                      message, __func__);
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    return AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, "");
}

AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message) {
    // The service's own number goes into the field that otherwise holds a status, and is not
    // pruned, since its meaning belongs to the service. Even 0 makes a failed status, because the
    // exception alone decides that.
    return makeStatus(EX_SERVICE_SPECIFIC, serviceSpecific, message, __func__);
}

AStatus* AStatus_fromStatus(binder_status_t status) {
    // Every error is a failed transaction carrying it, STATUS_UNEXPECTED_NULL included; one
    // outside the NDK's list is carried as STATUS_UNKNOWN_ERROR.
    const binder_status_t pruned = pruneStatus(status);
    // STATUS_DEAD_OBJECT becomes EX_TRANSACTION_FAILED carrying STATUS_DEAD_OBJECT; STATUS_OK
    // becomes EX_NONE, so the result is ok.
    return makeStatus(pruned == STATUS_OK ? EX_NONE : EX_TRANSACTION_FAILED, pruned, "", __func__);
}

bool AStatus_isOk(const AStatus* status) {
    // Tests the exception as stored. This agrees with the pruned getter, as no other exception
    // prunes to EX_NONE.
    return checked(status, __func__).exception == EX_NONE;
}

binder_exception_t AStatus_getExceptionCode(const AStatus* status) {
    return pruneException(checked(status, __func__).exception);
}

int32_t AStatus_getServiceSpecificError(const AStatus* status) {
    const AStatus& s = checked(status, __func__);
    // The exception is checked first because errorCode may hold a transaction status instead. A
    // result of 0 is therefore ambiguous: another kind of status, or a service error that really
    // is 0.
    return s.exception == EX_SERVICE_SPECIFIC ? s.errorCode : 0;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
    // Only a status that holds EX_TRANSACTION_FAILED itself has one: an unknown exception read
    // from a parcel reports EX_TRANSACTION_FAILED, but no status.
    const AStatus& s = checked(status, __func__);
    return pruneStatus(s.exception == EX_TRANSACTION_FAILED ? s.errorCode : STATUS_OK);
}

const char* AStatus_getMessage(const AStatus* status) {
    // The pointer refers to the text inside the status, so it must not be used after
    // AStatus_delete or freed by the caller.
    return checked(status, __func__).message.c_str();
}

const char* AStatus_getDescription(const AStatus* status) {
    const AStatus& s = checked(status, __func__);
    const std::string text =
            host::binder::internal::describeStatus(s.exception, s.errorCode, s.message);
    char* description = new char[text.size() + 1];
    memcpy(description, text.c_str(), text.size() + 1);
    return description;
}

void AStatus_deleteDescription(const char* description) {
    // Must stay the array form, to match the new char[] in AStatus_getDescription. Null is
    // accepted and does nothing.
    delete[] description;
}

void AStatus_delete(AStatus* status) {
    delete status;
}
