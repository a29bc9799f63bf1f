// Parcels: a flat byte buffer in 4-byte units plus the binder objects written into it.
// Every read is bounds-checked; a short parcel gives STATUS_NOT_ENOUGH_DATA.
#include <android/binder_parcel.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "internal.h"

namespace {

constexpr int32_t kNullBinder = 0;
constexpr int32_t kBinderObject = 0x73622a85;

size_t padded(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}

// Drops the binder objects that a write over [begin, end) replaces.
void dropObjects(AParcel* parcel, size_t begin, size_t end) {
    auto it = parcel->objects.lower_bound(begin);
    while (it != parcel->objects.end() && it->first < end) {
        AIBinder_decStrong(it->second);
        it = parcel->objects.erase(it);
    }
}

binder_status_t writeBytes(AParcel* parcel, const void* bytes, size_t n) {
    size_t length = padded(n);
    size_t begin = parcel->position;
    if (begin > std::numeric_limits<int32_t>::max() - length) return STATUS_NO_MEMORY;
    if (parcel->data.size() < begin + length) {
        // Geometric growth, so that a parcel written field by field is copied O(log n) times.
        if (parcel->data.capacity() < begin + length) {
            parcel->data.reserve(
                    std::max<size_t>({begin + length, 2 * parcel->data.capacity(), 64}));
        }
        parcel->data.resize(begin + length);
    }
    dropObjects(parcel, begin, begin + length);
    if (n > 0) memcpy(parcel->data.data() + begin, bytes, n);
    if (length > n) memset(parcel->data.data() + begin + n, 0, length - n);
    parcel->position = begin + length;
    return STATUS_OK;
}

binder_status_t readBytes(const AParcel* parcel, void* bytes, size_t n) {
    size_t length = padded(n);
    if (parcel->position > parcel->data.size() || parcel->data.size() - parcel->position < length) {
        return STATUS_NOT_ENOUGH_DATA;
    }
    if (n > 0) memcpy(bytes, parcel->data.data() + parcel->position, n);
    parcel->position += length;
    return STATUS_OK;
}

size_t remaining(const AParcel* parcel) {
    return parcel->position > parcel->data.size() ? 0 : parcel->data.size() - parcel->position;
}

template <typename T>
binder_status_t writeValue(AParcel* parcel, T value) {
    return writeBytes(parcel, &value, sizeof(value));
}

template <typename T>
binder_status_t readValue(const AParcel* parcel, T* value) {
    if (value == nullptr) return STATUS_UNEXPECTED_NULL;
    return readBytes(parcel, value, sizeof(T));
}

// Stored widened to four bytes, as binder does for small types.
template <typename Small>
binder_status_t readWidened(const AParcel* parcel, Small* value) {
    int32_t wide = 0;
    binder_status_t status = readValue(parcel, &wide);
    if (status == STATUS_OK) *value = static_cast<Small>(wide);
    return status;
}

template <typename T>
binder_status_t writeArray(AParcel* parcel, const T* arrayData, int32_t length) {
    if (length < -1 || (length > 0 && arrayData == nullptr)) return STATUS_BAD_VALUE;
    binder_status_t status = writeValue(parcel, length);
    if (status != STATUS_OK || length <= 0) return status;
    return writeBytes(parcel, arrayData, sizeof(T) * static_cast<size_t>(length));
}

template <typename T>
binder_status_t readArray(const AParcel* parcel, void* arrayData,
                          bool (*allocator)(void*, int32_t, T**)) {
    size_t start = parcel->position;
    int32_t length = 0;
    binder_status_t status = readValue(parcel, &length);
    if (status != STATUS_OK) return status;
    T* buffer = nullptr;
    if (length < 0) {
        if (!allocator(arrayData, -1, &buffer)) {
            parcel->position = start;
            return STATUS_UNEXPECTED_NULL;
        }
        return STATUS_OK;
    }
    size_t bytes = sizeof(T) * static_cast<size_t>(length);
    if (padded(bytes) > remaining(parcel)) {
        parcel->position = start;
        return STATUS_NOT_ENOUGH_DATA;
    }
    if (!allocator(arrayData, length, &buffer)) return STATUS_NO_MEMORY;
    return readBytes(parcel, buffer, bytes);
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool validUtf8(const char* text, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        unsigned char c = s[i];
        size_t extra = 0;
        uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            point = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            point = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        if (length - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            point = (point << 6) | (s[i + k] & 0x3f);
        }
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (point < kMinimum[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

AParcel::~AParcel() {
    for (auto& [offset, binder] : objects) AIBinder_decStrong(binder);
}

AParcel* AParcel_create() {
    return new AParcel;
}

void AParcel_delete(AParcel* parcel) {
    delete parcel;
}

binder_status_t AParcel_setDataPosition(const AParcel* parcel, int32_t position) {
    if (position < 0 || static_cast<size_t>(position) > parcel->data.size()) {
        return STATUS_BAD_VALUE;
    }
    parcel->position = static_cast<size_t>(position);
    return STATUS_OK;
}

int32_t AParcel_getDataPosition(const AParcel* parcel) {
    return static_cast<int32_t>(parcel->position);
}

int32_t AParcel_getDataSize(const AParcel* parcel) {
    return static_cast<int32_t>(parcel->data.size());
}

binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder) {
    size_t offset = parcel->position;
    binder_status_t status = writeValue(parcel, binder == nullptr ? kNullBinder : kBinderObject);
    if (status != STATUS_OK || binder == nullptr) return status;
    AIBinder_incStrong(binder);
    parcel->objects[offset] = binder;
    return STATUS_OK;
}

binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder) {
    size_t offset = parcel->position;
    int32_t marker = 0;
    binder_status_t status = readValue(parcel, &marker);
    if (status != STATUS_OK) return status;
    auto it = parcel->objects.find(offset);
    if (it != parcel->objects.end()) {
        AIBinder_incStrong(it->second);
        *binder = it->second;
        return STATUS_OK;
    }
    if (marker == kNullBinder) {
        *binder = nullptr;
        return STATUS_OK;
    }
    parcel->position = offset;
    return STATUS_BAD_TYPE;
}

binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status) {
    // A transaction error is not sent: it becomes the result of the transaction itself.
    if (status->exception == EX_TRANSACTION_FAILED) return status->status;
    binder_status_t result = writeValue(parcel, status->exception);
    if (result != STATUS_OK || status->exception == EX_NONE) return result;
    result = AParcel_writeString(parcel, status->message.data(),
                                 static_cast<int32_t>(status->message.size()));
    if (result != STATUS_OK || status->exception != EX_SERVICE_SPECIFIC) return result;
    return writeValue(parcel, status->serviceSpecific);
}

binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status) {
    binder_exception_t exception = EX_NONE;
    binder_status_t result = readValue(parcel, &exception);
    if (result != STATUS_OK) return result;
    if (exception == EX_NONE) {
        *status = AStatus_newOk();
        return STATUS_OK;
    }
    std::string message;
    result = AParcel_readString(parcel, &message, [](void* data, int32_t length, char** buffer) {
        auto* text = static_cast<std::string*>(data);
        text->resize(length > 0 ? static_cast<size_t>(length) : 1);
        *buffer = &(*text)[0];
        return true;
    });
    if (result != STATUS_OK) return result;
    message.resize(strlen(message.c_str()));
    if (exception == EX_SERVICE_SPECIFIC) {
        int32_t code = 0;
        result = readValue(parcel, &code);
        if (result != STATUS_OK) return result;
        *status = AStatus_fromServiceSpecificErrorWithMessage(code, message.c_str());
        return STATUS_OK;
    }
    if (exception == EX_TRANSACTION_FAILED) return STATUS_BAD_VALUE;
    *status = AStatus_fromExceptionCodeWithMessage(exception, message.c_str());
    return STATUS_OK;
}

binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length) {
    if (length < -1 || (length > 0 && string == nullptr)) return STATUS_BAD_VALUE;
    // Binder sends strings as UTF-16: what does not convert is refused before anything is sent.
    if (length > 0 && !validUtf8(string, static_cast<size_t>(length))) return STATUS_BAD_VALUE;
    binder_status_t status = writeValue(parcel, length);
    if (status != STATUS_OK || length < 0) return status;
    // Sent with its terminating NUL.
    std::string copy(string == nullptr ? "" : string, static_cast<size_t>(length));
    return writeBytes(parcel, copy.c_str(), copy.size() + 1);
}

binder_status_t AParcel_readString(const AParcel* parcel, void* stringData,
                                   AParcel_stringAllocator allocator) {
    size_t start = parcel->position;
    int32_t length = 0;
    binder_status_t status = readValue(parcel, &length);
    if (status != STATUS_OK) return status;
    char* buffer = nullptr;
    if (length < 0) {
        if (length != -1 || !allocator(stringData, -1, &buffer)) {
            parcel->position = start;
            return STATUS_UNEXPECTED_NULL;
        }
        return STATUS_OK;
    }
    size_t bytes = static_cast<size_t>(length) + 1;
    if (padded(bytes) > remaining(parcel) ||
        parcel->data[parcel->position + static_cast<size_t>(length)] != 0) {
        parcel->position = start;
        return STATUS_NOT_ENOUGH_DATA;
    }
    if (!allocator(stringData, length + 1, &buffer) || buffer == nullptr) return STATUS_NO_MEMORY;
    memcpy(buffer, parcel->data.data() + parcel->position, static_cast<size_t>(length));
    buffer[length] = '\0';
    parcel->position += padded(bytes);
    return STATUS_OK;
}

binder_status_t AParcel_writeInt32(AParcel* parcel, int32_t value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeUint32(AParcel* parcel, uint32_t value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeInt64(AParcel* parcel, int64_t value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeUint64(AParcel* parcel, uint64_t value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeFloat(AParcel* parcel, float value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeDouble(AParcel* parcel, double value) {
    return writeValue(parcel, value);
}
binder_status_t AParcel_writeBool(AParcel* parcel, bool value) {
    return writeValue(parcel, static_cast<int32_t>(value));
}
binder_status_t AParcel_writeChar(AParcel* parcel, uint16_t value) {
    return writeValue(parcel, static_cast<int32_t>(value));
}
binder_status_t AParcel_writeByte(AParcel* parcel, int8_t value) {
    return writeValue(parcel, static_cast<int32_t>(value));
}

binder_status_t AParcel_readInt32(const AParcel* parcel, int32_t* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readUint32(const AParcel* parcel, uint32_t* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readInt64(const AParcel* parcel, int64_t* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readUint64(const AParcel* parcel, uint64_t* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readFloat(const AParcel* parcel, float* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readDouble(const AParcel* parcel, double* value) {
    return readValue(parcel, value);
}
binder_status_t AParcel_readBool(const AParcel* parcel, bool* value) {
    if (value == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t wide = 0;
    binder_status_t status = readValue(parcel, &wide);
    if (status == STATUS_OK) *value = wide != 0;
    return status;
}
binder_status_t AParcel_readChar(const AParcel* parcel, uint16_t* value) {
    if (value == nullptr) return STATUS_UNEXPECTED_NULL;
    return readWidened(parcel, value);
}
binder_status_t AParcel_readByte(const AParcel* parcel, int8_t* value) {
    if (value == nullptr) return STATUS_UNEXPECTED_NULL;
    return readWidened(parcel, value);
}

binder_status_t AParcel_writeInt32Array(AParcel* parcel, const int32_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length);
}
binder_status_t AParcel_writeInt64Array(AParcel* parcel, const int64_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length);
}
binder_status_t AParcel_writeByteArray(AParcel* parcel, const int8_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length);
}
binder_status_t AParcel_readInt32Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int32ArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator);
}
binder_status_t AParcel_readInt64Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int64ArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator);
}
binder_status_t AParcel_readByteArray(const AParcel* parcel, void* arrayData,
                                      AParcel_byteArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator);
}

binder_status_t AParcel_writeParcelableArray(AParcel* parcel, const void* arrayData, int32_t length,
                                             AParcel_writeParcelableElement elementWriter) {
    if (length < -1) return STATUS_BAD_VALUE;
    binder_status_t status = writeValue(parcel, length);
    for (int32_t i = 0; status == STATUS_OK && i < length; ++i) {
        status = elementWriter(parcel, arrayData, static_cast<size_t>(i));
    }
    return status;
}

binder_status_t AParcel_readParcelableArray(const AParcel* parcel, void* arrayData,
                                            AParcel_parcelableArrayAllocator allocator,
                                            AParcel_readParcelableElement elementReader) {
    int32_t length = 0;
    binder_status_t status = readValue(parcel, &length);
    if (status != STATUS_OK) return status;
    if (length < 0) return allocator(arrayData, -1) ? STATUS_OK : STATUS_UNEXPECTED_NULL;
    // Every element takes at least four bytes.
    if (static_cast<size_t>(length) > remaining(parcel) / 4) return STATUS_NOT_ENOUGH_DATA;
    if (!allocator(arrayData, length)) return STATUS_NO_MEMORY;
    for (int32_t i = 0; status == STATUS_OK && i < length; ++i) {
        status = elementReader(parcel, arrayData, static_cast<size_t>(i));
    }
    return status;
}
