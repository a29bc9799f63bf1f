// Host stand-in for the NDK's C++ parcel helpers used by generated code.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_parcel.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ndk {

inline binder_status_t AParcel_writeString(AParcel* parcel, const std::string& str) {
    if (str.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return STATUS_BAD_VALUE;
    }
    return ::AParcel_writeString(parcel, str.data(), static_cast<int32_t>(str.size()));
}

inline binder_status_t AParcel_writeString(AParcel* parcel, const std::optional<std::string>& str) {
    if (!str) return ::AParcel_writeString(parcel, nullptr, -1);
    return AParcel_writeString(parcel, *str);
}

namespace internal {

struct StringTarget {
    std::string* value;
    bool isNull;
};

inline bool allocateString(void* stringData, int32_t length, char** buffer) {
    auto* target = static_cast<StringTarget*>(stringData);
    if (length < 0) {
        target->isNull = true;
        *buffer = nullptr;
        return true;
    }
    target->isNull = false;
    // length counts the terminating NUL.
    target->value->resize(length > 0 ? static_cast<size_t>(length) - 1 : 0);
    *buffer = &(*target->value)[0];
    return true;
}

template <typename T>
bool allocateArray(void* arrayData, int32_t length, T** outBuffer) {
    auto* vec = static_cast<std::vector<T>*>(arrayData);
    if (length < 0) return false;
    vec->resize(static_cast<size_t>(length));
    *outBuffer = vec->data();
    return true;
}

inline bool allocateBytes(void* arrayData, int32_t length, int8_t** outBuffer) {
    auto* vec = static_cast<std::vector<uint8_t>*>(arrayData);
    if (length < 0) return false;
    vec->resize(static_cast<size_t>(length));
    *outBuffer = reinterpret_cast<int8_t*>(vec->data());
    return true;
}

template <typename T, typename = void>
struct IsParcelable : std::false_type {};
template <typename T>
struct IsParcelable<T, std::void_t<decltype(std::declval<const T&>().writeToParcel(nullptr)),
                                   decltype(std::declval<T&>().readFromParcel(nullptr))>>
    : std::true_type {};

inline binder_status_t writeLength(size_t size, int32_t* length) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return STATUS_BAD_VALUE;
    *length = static_cast<int32_t>(size);
    return STATUS_OK;
}

}  // namespace internal

inline binder_status_t AParcel_readString(const AParcel* parcel, std::string* str) {
    internal::StringTarget target{str, false};
    binder_status_t status = ::AParcel_readString(parcel, &target, internal::allocateString);
    if (status == STATUS_OK && target.isNull) return STATUS_UNEXPECTED_NULL;
    return status;
}

inline binder_status_t AParcel_readString(const AParcel* parcel, std::optional<std::string>* str) {
    std::string value;
    internal::StringTarget target{&value, false};
    binder_status_t status = ::AParcel_readString(parcel, &target, internal::allocateString);
    if (status != STATUS_OK) return status;
    if (target.isNull) {
        str->reset();
    } else {
        *str = std::move(value);
    }
    return STATUS_OK;
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<int32_t>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    return AParcel_writeInt32Array(parcel, vec.data(), length);
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<int32_t>* vec) {
    return AParcel_readInt32Array(parcel, vec, internal::allocateArray<int32_t>);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<int64_t>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    return AParcel_writeInt64Array(parcel, vec.data(), length);
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<int64_t>* vec) {
    return AParcel_readInt64Array(parcel, vec, internal::allocateArray<int64_t>);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<uint8_t>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    return AParcel_writeByteArray(parcel, reinterpret_cast<const int8_t*>(vec.data()), length);
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<uint8_t>* vec) {
    return AParcel_readByteArray(parcel, vec, internal::allocateBytes);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<std::string>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    status = AParcel_writeInt32(parcel, length);
    for (size_t i = 0; status == STATUS_OK && i < vec.size(); ++i) {
        status = AParcel_writeString(parcel, vec[i]);
    }
    return status;
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<std::string>* vec) {
    int32_t length = 0;
    binder_status_t status = AParcel_readInt32(parcel, &length);
    if (status != STATUS_OK) return status;
    if (length < 0) return STATUS_UNEXPECTED_NULL;
    // Each element takes at least four bytes: refuse sizes the parcel cannot hold.
    if (length > (AParcel_getDataSize(parcel) - AParcel_getDataPosition(parcel)) / 4) {
        return STATUS_NOT_ENOUGH_DATA;
    }
    vec->assign(static_cast<size_t>(length), std::string());
    for (auto& element : *vec) {
        status = AParcel_readString(parcel, &element);
        if (status != STATUS_OK) return status;
    }
    return STATUS_OK;
}

template <typename P, typename = std::enable_if_t<internal::IsParcelable<P>::value>>
binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<P>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    return AParcel_writeParcelableArray(
            parcel, &vec, length, [](AParcel* p, const void* data, size_t index) {
                return (*static_cast<const std::vector<P>*>(data))[index].writeToParcel(p);
            });
}

template <typename P, typename = std::enable_if_t<internal::IsParcelable<P>::value>>
binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<P>* vec) {
    return AParcel_readParcelableArray(
            parcel, vec,
            [](void* data, int32_t length) {
                if (length < 0) return false;
                static_cast<std::vector<P>*>(data)->resize(static_cast<size_t>(length));
                return true;
            },
            [](const AParcel* p, void* data, size_t index) {
                return (*static_cast<std::vector<P>*>(data))[index].readFromParcel(p);
            });
}

// Out-arrays: the caller sends the size it expects, the callee sizes its vector from it.
template <typename T>
binder_status_t AParcel_writeVectorSize(AParcel* parcel, const std::vector<T>& vec) {
    int32_t length = 0;
    binder_status_t status = internal::writeLength(vec.size(), &length);
    if (status != STATUS_OK) return status;
    return AParcel_writeInt32(parcel, length);
}

template <typename T>
binder_status_t AParcel_resizeVector(const AParcel* parcel, std::vector<T>* vec) {
    int32_t length = 0;
    binder_status_t status = AParcel_readInt32(parcel, &length);
    if (status != STATUS_OK) return status;
    if (length < 0) return STATUS_UNEXPECTED_NULL;
    if (length > AParcel_getDataSize(parcel)) return STATUS_NOT_ENOUGH_DATA;
    vec->resize(static_cast<size_t>(length));
    return STATUS_OK;
}

}  // namespace ndk
