// Host stand-in for the NDK's C++ parcel helpers used by generated code: the same allocators
// over the C calls, so that their statuses are the device's.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_parcel.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ndk {

namespace internal {

// A required string refuses a null one (and so a malformed one, which reads as null).
inline bool allocateString(void* stringData, int32_t length, char** buffer) {
    if (length <= 0) return false;
    auto* str = static_cast<std::string*>(stringData);
    // length counts the terminating NUL.
    str->resize(static_cast<size_t>(length) - 1);
    *buffer = &(*str)[0];
    return true;
}

// A nullable one takes -1 as nullopt; no buffer comes with it.
inline bool allocateNullableString(void* stringData, int32_t length, char** buffer) {
    if (length == 0) return false;
    auto* str = static_cast<std::optional<std::string>*>(stringData);
    if (length < 0) {
        str->reset();
        return true;
    }
    str->emplace(static_cast<size_t>(length) - 1, '\0');
    *buffer = &(**str)[0];
    return true;
}

template <typename T, typename Element = T>
bool allocateVector(void* vectorData, int32_t length, Element** outBuffer) {
    if (length < 0) return false;
    auto* vec = static_cast<std::vector<T>*>(vectorData);
    if (static_cast<size_t>(length) > vec->max_size()) return false;
    vec->resize(static_cast<size_t>(length));
    *outBuffer = reinterpret_cast<Element*>(vec->data());
    return true;
}

// For elements the NDK reads one by one: sizes the vector only.
template <typename T>
bool allocateExternalVector(void* vectorData, int32_t length) {
    if (length < 0) return false;
    auto* vec = static_cast<std::vector<T>*>(vectorData);
    if (static_cast<size_t>(length) > vec->max_size()) return false;
    vec->resize(static_cast<size_t>(length));
    return true;
}

inline bool allocateStringElement(void* vectorData, size_t index, int32_t length, char** buffer) {
    auto* vec = static_cast<std::vector<std::string>*>(vectorData);
    return allocateString(&vec->at(index), length, buffer);
}

inline const char* stringElement(const void* vectorData, size_t index, int32_t* outLength) {
    const auto* vec = static_cast<const std::vector<std::string>*>(vectorData);
    const std::string& element = vec->at(index);
    *outLength = static_cast<int32_t>(element.size());
    return element.c_str();
}

template <typename T, typename = void>
struct IsParcelable : std::false_type {};
template <typename T>
struct IsParcelable<T, std::void_t<decltype(std::declval<const T&>().writeToParcel(nullptr)),
                                   decltype(std::declval<T&>().readFromParcel(nullptr))>>
    : std::true_type {};

}  // namespace internal

inline binder_status_t AParcel_writeString(AParcel* parcel, const std::string& str) {
    // A device casts the size; a size that does not fit is refused here instead.
    if (str.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return STATUS_BAD_VALUE;
    }
    return ::AParcel_writeString(parcel, str.c_str(), static_cast<int32_t>(str.size()));
}

inline binder_status_t AParcel_writeString(AParcel* parcel, const std::optional<std::string>& str) {
    if (!str) return ::AParcel_writeString(parcel, nullptr, -1);
    return AParcel_writeString(parcel, *str);
}

inline binder_status_t AParcel_readString(const AParcel* parcel, std::string* str) {
    return ::AParcel_readString(parcel, str, internal::allocateString);
}

inline binder_status_t AParcel_readString(const AParcel* parcel, std::optional<std::string>* str) {
    return ::AParcel_readString(parcel, str, internal::allocateNullableString);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<int32_t>& vec) {
    return AParcel_writeInt32Array(parcel, vec.data(), static_cast<int32_t>(vec.size()));
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<int32_t>* vec) {
    return AParcel_readInt32Array(parcel, vec, internal::allocateVector<int32_t>);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<int64_t>& vec) {
    return AParcel_writeInt64Array(parcel, vec.data(), static_cast<int32_t>(vec.size()));
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<int64_t>* vec) {
    return AParcel_readInt64Array(parcel, vec, internal::allocateVector<int64_t>);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<uint8_t>& vec) {
    return AParcel_writeByteArray(parcel, reinterpret_cast<const int8_t*>(vec.data()),
                                  static_cast<int32_t>(vec.size()));
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<uint8_t>* vec) {
    return AParcel_readByteArray(parcel, vec, internal::allocateVector<uint8_t, int8_t>);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<std::string>& vec) {
    return AParcel_writeStringArray(parcel, &vec, static_cast<int32_t>(vec.size()),
                                    internal::stringElement);
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<std::string>* vec) {
    return AParcel_readStringArray(parcel, vec, internal::allocateExternalVector<std::string>,
                                   internal::allocateStringElement);
}

// The elements are written by the parcelable itself, without the non-null marker the real
// helper (AParcel_writeParcelable) puts before each: Debian's aidl writes that marker in the
// generated writeToParcel and reads it in readFromParcel, so the bytes are the same.
template <typename P, typename = std::enable_if_t<internal::IsParcelable<P>::value>>
binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<P>& vec) {
    return AParcel_writeParcelableArray(
            parcel, &vec, static_cast<int32_t>(vec.size()),
            [](AParcel* p, const void* data, size_t index) {
                return static_cast<const std::vector<P>*>(data)->at(index).writeToParcel(p);
            });
}

template <typename P, typename = std::enable_if_t<internal::IsParcelable<P>::value>>
binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<P>* vec) {
    return AParcel_readParcelableArray(
            parcel, vec, internal::allocateExternalVector<P>,
            [](const AParcel* p, void* data, size_t index) {
                return static_cast<std::vector<P>*>(data)->at(index).readFromParcel(p);
            });
}

// Out-arrays: the caller sends the size it expects, the callee sizes its vector from it.
template <typename T>
binder_status_t AParcel_writeVectorSize(AParcel* parcel, const std::vector<T>& vec) {
    if (vec.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return STATUS_BAD_VALUE;
    }
    return AParcel_writeInt32(parcel, static_cast<int32_t>(vec.size()));
}

template <typename T>
binder_status_t AParcel_resizeVector(const AParcel* parcel, std::vector<T>* vec) {
    int32_t size = 0;
    binder_status_t status = AParcel_readInt32(parcel, &size);
    if (status != STATUS_OK) return status;
    if (size < 0) return STATUS_UNEXPECTED_NULL;
    // The helper's own bound; the parcel's size does not limit it.
    if (size > 1000000) return STATUS_NO_MEMORY;
    vec->resize(static_cast<size_t>(size));
    return STATUS_OK;
}

}  // namespace ndk
