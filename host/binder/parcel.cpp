// Parcels, laid out as libbinder lays them out, so that what a transaction takes of a binder
// buffer is what a device counts: 4-byte units, strings as UTF-16, a binder as a 24-byte
// flat_binder_object and a stability word. Reads make libbinder's checks and give its statuses.
#include <android/binder_parcel.h>
#include <android/log.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "internal.h"
#include "parcel_internal.h"
#include "unicode.h"

namespace unicode = host::binder::unicode;

namespace {

using host::binder::pruneStatus;
using host::binder::internal::fatal;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// BINDER_TYPE_BINDER, the first word of a flat_binder_object.
constexpr uint32_t kBinderType = 0x73622a85;
// A flat_binder_object on a 64-bit device: type, flags, then the binder and cookie words.
constexpr size_t kFlatBinderBytes = 24;
constexpr size_t kFlatBinderWords = 8;
// libbinder's "fat reply header" exception; the NDK's header does not name it.
constexpr int32_t kExHasReplyHeader = -128;
// The interface token: strict-mode policy with its gather bit, an unset work source, and the
// header of a vendor build of libbinder ('VNDR').
constexpr int32_t kStrictModePolicy = std::numeric_limits<int32_t>::min();
constexpr int32_t kUnsetWorkSource = -1;
constexpr int32_t kVendorHeader = 0x564e4452;

size_t padded(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}

// libbinder's dataAvail(): nothing once the position is at or past the end.
size_t available(const AParcel* parcel) {
    return parcel->position >= parcel->data.size() ? 0 : parcel->data.size() - parcel->position;
}

// The lowest offset of an object whose flat data reaches begin.
size_t firstReaching(size_t begin) {
    return begin >= kFlatBinderBytes ? begin - kFlatBinderBytes + 1 : 0;
}

// Whether [begin, end) reaches into a binder object: libbinder refuses plain reads there.
bool overlapsObject(const AParcel* parcel, size_t begin, size_t end) {
    auto it = parcel->objects.lower_bound(firstReaching(begin));
    return it != parcel->objects.end() && it->first < end;
}

// The objects a write over [begin, end) replaces are dropped. (libbinder keeps a stale entry;
// writing over an object is not supported there.)
void dropObjects(AParcel* parcel, size_t begin, size_t end) {
    auto it = parcel->objects.lower_bound(firstReaching(begin));
    while (it != parcel->objects.end() && it->first < end) {
        AIBinder_decStrong(it->second);
        it = parcel->objects.erase(it);
    }
}

// libbinder's writeInplace: room for n bytes at the position, rounded up to four with the padding
// zeroed; null when the parcel would pass 2 GB. Android 14's libbinder grows a parcel from its
// data size, not from its position, so a write that starts past the end goes out of bounds
// there: the host ends the process instead.
uint8_t* writeInplace(AParcel* parcel, size_t n, const char* call) {
    const size_t begin = parcel->position;
    if (begin > parcel->data.size()) {
        fatal(call,
              "the write starts past the end of the parcel's data (its position was set "
              "beyond it), where libbinder writes out of bounds");
    }
    if (n > static_cast<size_t>(kInt32Max)) return nullptr;
    const size_t length = padded(n);
    if (begin > static_cast<size_t>(kInt32Max) - length) return nullptr;
    if (parcel->data.size() < begin + length) {
        // Geometric growth, so that a parcel written field by field is copied O(log n) times.
        if (parcel->data.capacity() < begin + length) {
            parcel->data.reserve(
                    std::max<size_t>({begin + length, 2 * parcel->data.capacity(), 64}));
        }
        parcel->data.resize(begin + length);
    }
    dropObjects(parcel, begin, begin + length);
    if (length > n) memset(parcel->data.data() + begin + n, 0, length - n);
    parcel->position = begin + length;
    return parcel->data.data() + begin;
}

template <typename T>
binder_status_t writeAligned(AParcel* parcel, T value, const char* call) {
    uint8_t* out = writeInplace(parcel, sizeof(T), call);
    if (out == nullptr) return STATUS_NO_MEMORY;
    memcpy(out, &value, sizeof(T));
    return STATUS_OK;
}

// libbinder's readInplace: n bytes rounded up to four at the position, or null. Past the end the
// position stays; over a binder object it moves on, as libbinder's does.
const uint8_t* readInplace(const AParcel* parcel, size_t n) {
    if (n > static_cast<size_t>(kInt32Max)) return nullptr;
    const size_t length = padded(n);
    const size_t begin = parcel->position;
    if (begin > parcel->data.size() || parcel->data.size() - begin < length) return nullptr;
    parcel->position = begin + length;
    if (overlapsObject(parcel, begin, begin + length)) return nullptr;
    return parcel->data.data() + begin;
}

// libbinder's readAligned: past the end STATUS_NOT_ENOUGH_DATA and nothing moves; over a binder
// object STATUS_PERMISSION_DENIED and the position moves on. The value is stored through the
// pointer, so a device crashes on a null one once there is something to read.
template <typename T>
binder_status_t readAligned(const AParcel* parcel, T* value, const char* call) {
    const size_t begin = parcel->position;
    if (begin > parcel->data.size() || parcel->data.size() - begin < sizeof(T)) {
        return STATUS_NOT_ENOUGH_DATA;
    }
    parcel->position = begin + sizeof(T);
    if (overlapsObject(parcel, begin, begin + sizeof(T))) return STATUS_PERMISSION_DENIED;
    if (value == nullptr) fatal(call, "the value pointer is null (the value read is stored there)");
    memcpy(value, parcel->data.data() + begin, sizeof(T));
    return STATUS_OK;
}

// bool, char and byte travel as an int32, and libbinder stores the result even when the read
// fails (0 then), so a null pointer crashes a device whatever the parcel holds.
template <typename Small>
binder_status_t readWidened(const AParcel* parcel, Small* value, const char* call) {
    if (value == nullptr) fatal(call, "the value pointer is null (the value read is stored there)");
    int32_t wide = 0;
    binder_status_t status = readAligned(parcel, &wide, call);
    *value = static_cast<Small>(wide);
    return status;
}

// libbinder's writeString16: the unit count, then the units and a 0 unit.
binder_status_t writeString16(AParcel* parcel, const std::u16string& units, const char* call) {
    binder_status_t status = writeAligned(parcel, static_cast<int32_t>(units.size()), call);
    if (status != STATUS_OK) return status;
    const size_t bytes = units.size() * sizeof(char16_t);
    uint8_t* out = writeInplace(parcel, bytes + sizeof(char16_t), call);
    if (out == nullptr) return STATUS_NO_MEMORY;
    if (bytes > 0) memcpy(out, units.data(), bytes);
    memset(out + bytes, 0, sizeof(char16_t));
    return STATUS_OK;
}

// libbinder's readString16Inplace: false for a null or malformed string. A missing count reads
// as 0, as libbinder's readInt32() gives it; the body is consumed only when it is all there.
bool readString16(const AParcel* parcel, std::u16string* units) {
    int32_t count = 0;
    (void)readAligned(parcel, &count, "AParcel_readString");
    if (count < 0 || count == kInt32Max) return false;
    const size_t length = static_cast<size_t>(count);
    const uint8_t* body = readInplace(parcel, (length + 1) * sizeof(char16_t));
    if (body == nullptr) return false;
    char16_t last = 0;
    memcpy(&last, body + length * sizeof(char16_t), sizeof(last));
    if (last != u'\0') return false;
    units->resize(length);
    if (length > 0) memcpy(&(*units)[0], body, length * sizeof(char16_t));
    return true;
}

// ---- arrays ----

// libbinder_ndk's size checks: -1 alone means null, and only with no data.
binder_status_t writeArraySize(AParcel* parcel, bool isNull, int32_t length, const char* call) {
    if (length < -1) return STATUS_BAD_VALUE;
    if (!isNull && length < 0) return STATUS_BAD_VALUE;
    if (isNull && length > 0) return STATUS_BAD_VALUE;
    return writeAligned(parcel, length, call);
}

// The count is consumed; below -1 is refused, and a count above the bytes left (elements
// against bytes, as libbinder_ndk compares them) is STATUS_NO_MEMORY.
binder_status_t readArraySize(const AParcel* parcel, int32_t* length, const char* call) {
    binder_status_t status = readAligned(parcel, length, call);
    if (status != STATUS_OK) return status;
    if (*length < -1) return STATUS_BAD_VALUE;
    if (*length > 0 && static_cast<size_t>(*length) > available(parcel)) return STATUS_NO_MEMORY;
    return STATUS_OK;
}

template <typename T>
binder_status_t writeArray(AParcel* parcel, const T* arrayData, int32_t length, const char* call) {
    binder_status_t status = writeArraySize(parcel, arrayData == nullptr, length, call);
    if (status != STATUS_OK || length <= 0) return status;
    const size_t bytes = sizeof(T) * static_cast<size_t>(length);
    if (bytes > static_cast<size_t>(kInt32Max)) return STATUS_NO_MEMORY;
    uint8_t* out = writeInplace(parcel, bytes, call);
    if (out == nullptr) return STATUS_NO_MEMORY;
    memcpy(out, arrayData, bytes);
    return STATUS_OK;
}

template <typename T>
binder_status_t readArray(const AParcel* parcel, void* arrayData,
                          bool (*allocator)(void*, int32_t, T**), const char* call) {
    int32_t length = 0;
    binder_status_t status = readArraySize(parcel, &length, call);
    if (status != STATUS_OK) return status;
    T* buffer = nullptr;
    if (!allocator(arrayData, length, &buffer)) {
        return length < 0 ? STATUS_UNEXPECTED_NULL : STATUS_NO_MEMORY;
    }
    if (length <= 0) return STATUS_OK;
    if (buffer == nullptr) return STATUS_NO_MEMORY;
    const size_t bytes = sizeof(T) * static_cast<size_t>(length);
    if (bytes > static_cast<size_t>(kInt32Max)) return STATUS_NO_MEMORY;
    const uint8_t* in = readInplace(parcel, bytes);
    if (in == nullptr) return STATUS_NO_MEMORY;
    memcpy(buffer, in, bytes);
    return STATUS_OK;
}

// Arrays of elements the caller writes or reads one by one (strings, parcelables): the length
// (null or not is known from it alone), then each element; the first failure ends it.
template <typename WriteElement>
binder_status_t writeElements(AParcel* parcel, int32_t length, const char* call,
                              WriteElement writeElement) {
    binder_status_t status = writeArraySize(parcel, length < 0, length, call);
    for (int32_t i = 0; status == STATUS_OK && i < length; ++i) {
        status = writeElement(static_cast<size_t>(i));
    }
    return status;
}

// A refusal of the allocator is STATUS_NO_MEMORY, even for a null array (unlike the contiguous
// arrays).
template <typename Allocate, typename ReadElement>
binder_status_t readElements(const AParcel* parcel, const char* call, Allocate allocate,
                             ReadElement readElement) {
    int32_t length = 0;
    binder_status_t status = readArraySize(parcel, &length, call);
    if (status != STATUS_OK) return status;
    if (!allocate(length)) return STATUS_NO_MEMORY;
    for (int32_t i = 0; status == STATUS_OK && i < length; ++i) {
        status = readElement(static_cast<size_t>(i));
    }
    return status;
}

// Hands AParcel_readString's allocation to a string array's element allocator.
struct ElementAllocation {
    void* arrayData;
    size_t index;
    AParcel_stringArrayElementAllocator allocator;

    static bool allocate(void* stringData, int32_t length, char** buffer) {
        auto* self = static_cast<ElementAllocation*>(stringData);
        return self->allocator(self->arrayData, self->index, length, buffer);
    }
};

}  // namespace

namespace host::binder {

binder_status_t writeInterfaceToken(AParcel* parcel, const std::string& descriptor) {
    const char* call = "AIBinder_prepareTransaction";
    binder_status_t status = writeAligned(parcel, kStrictModePolicy, call);
    if (status == STATUS_OK) status = writeAligned(parcel, kUnsetWorkSource, call);
    if (status == STATUS_OK) status = writeAligned(parcel, kVendorHeader, call);
    if (status == STATUS_OK) status = writeString16(parcel, unicode::utf16Of(descriptor), call);
    return status;
}

bool enforceInterface(const AParcel* parcel, const std::string& descriptor) {
    const char* call = "AIBinder_transact";
    // A word that is not there reads as 0, as libbinder's readInt32() gives it.
    int32_t policy = 0;
    int32_t workSource = 0;
    int32_t header = 0;
    (void)readAligned(parcel, &policy, call);
    (void)readAligned(parcel, &workSource, call);
    (void)readAligned(parcel, &header, call);
    if (header != kVendorHeader) {
        char text[96];
        snprintf(text, sizeof(text),
                 "Expecting header 0x%x but found 0x%x. Mixing copies of libbinder?",
                 static_cast<unsigned>(kVendorHeader), static_cast<unsigned>(header));
        internal::platformPrint(ANDROID_LOG_ERROR, "Parcel", text);
        return false;
    }
    const std::u16string expected = unicode::utf16Of(descriptor);
    std::u16string sent;
    // A string that is not there reads as an empty one.
    if (!readString16(parcel, &sent)) sent.clear();
    if (sent == expected) return true;
    internal::platformPrint(ANDROID_LOG_WARN, "Parcel",
                            "**** enforceInterface() expected '" + descriptor + "' but read '" +
                                    unicode::utf8Of(sent) + "'");
    return false;
}

}  // namespace host::binder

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
    if (position < 0) return STATUS_BAD_VALUE;
    parcel->position = static_cast<size_t>(position);
    return STATUS_OK;
}

int32_t AParcel_getDataPosition(const AParcel* parcel) {
    return static_cast<int32_t>(parcel->position);
}

int32_t AParcel_getDataSize(const AParcel* parcel) {
    // libbinder's dataSize(): a position past the end counts as the size.
    return static_cast<int32_t>(std::max(parcel->data.size(), parcel->position));
}

binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder) {
    const size_t offset = parcel->position;
    uint8_t* flat = writeInplace(parcel, kFlatBinderBytes, __func__);
    if (flat == nullptr) return STATUS_NO_MEMORY;
    memset(flat, 0, kFlatBinderBytes);
    memcpy(flat, &kBinderType, sizeof(kBinderType));
    if (binder != nullptr) {
        // A null binder is an all-zero object that libbinder does not record; this one is.
        const uint64_t cookie = 1;
        memcpy(flat + kFlatBinderBytes - sizeof(cookie), &cookie, sizeof(cookie));
        AIBinder_incStrong(binder);
        parcel->objects[offset] = binder;
    }
    // The binder's stability follows the object.
    return writeAligned(parcel, int32_t{0}, __func__);
}

binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder) {
    const size_t offset = parcel->position;
    // No object fits: libbinder reads no object, which is a wrong type, not missing data.
    if (offset > parcel->data.size() || parcel->data.size() - offset < kFlatBinderBytes) {
        return STATUS_BAD_TYPE;
    }
    parcel->position = offset + kFlatBinderBytes;
    AIBinder* found = nullptr;
    auto it = parcel->objects.find(offset);
    if (it != parcel->objects.end()) {
        found = it->second;
    } else {
        // Unrecorded, it can only be a null binder: zero binder and cookie words, binder type.
        const uint8_t* flat = parcel->data.data() + offset;
        uint32_t type = 0;
        memcpy(&type, flat, sizeof(type));
        const uint8_t* words = flat + kFlatBinderWords;
        const bool zero =
                std::all_of(words, flat + kFlatBinderBytes, [](uint8_t b) { return b == 0; });
        if (!zero || type != kBinderType) return STATUS_BAD_TYPE;
    }
    int32_t stability = 0;
    binder_status_t status = readAligned(parcel, &stability, __func__);
    if (status != STATUS_OK) return status;
    if (binder == nullptr) fatal(__func__, "binder is null (the binder read is stored there)");
    if (found != nullptr) AIBinder_incStrong(found);
    *binder = found;
    return STATUS_OK;
}

binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status) {
    if (status == nullptr) fatal(__func__, "status is null (a device dereferences it)");
    // A transaction error is not sent: it becomes the result of the transaction itself.
    if (status->exception == EX_TRANSACTION_FAILED) return pruneStatus(status->errorCode);
    binder_status_t result = writeAligned(parcel, status->exception, __func__);
    if (result != STATUS_OK || status->exception == EX_NONE) return result;
    result = writeString16(parcel, unicode::utf16Of(status->message), __func__);
    // An empty remote stack trace header, then the error code or an empty parcelable.
    if (result == STATUS_OK) result = writeAligned(parcel, int32_t{0}, __func__);
    if (result == STATUS_OK && status->exception == EX_SERVICE_SPECIFIC) {
        result = writeAligned(parcel, status->errorCode, __func__);
    } else if (result == STATUS_OK && status->exception == EX_PARCELABLE) {
        result = writeAligned(parcel, int32_t{0}, __func__);
    }
    return result;
}

binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status) {
    auto read = std::make_unique<AStatus>();
    binder_status_t result = readAligned(parcel, &read->exception, __func__);
    if (result != STATUS_OK) return result;
    // A size (counting itself) and a header to skip, then no exception.
    auto skipSized = [parcel]() -> binder_status_t {
        const size_t start = parcel->position;
        const size_t left = available(parcel);
        int32_t size = 0;
        binder_status_t skipped = readAligned(parcel, &size, "AParcel_readStatusHeader");
        if (skipped != STATUS_OK) return skipped;
        if (size < 0 || static_cast<size_t>(size) > left) return STATUS_UNKNOWN_ERROR;
        parcel->position = start + static_cast<size_t>(size);
        return STATUS_OK;
    };
    if (read->exception == kExHasReplyHeader) {
        result = skipSized();
        if (result != STATUS_OK) return result;
        read->exception = EX_NONE;
    }
    if (read->exception != EX_NONE) {
        std::u16string message;
        if (!readString16(parcel, &message)) return STATUS_UNEXPECTED_NULL;
        read->message = unicode::utf8Of(message);
        int32_t traceBytes = 0;
        result = readAligned(parcel, &traceBytes, __func__);
        if (result != STATUS_OK) return result;
        if (traceBytes < 0 || static_cast<size_t>(traceBytes) > available(parcel)) {
            return STATUS_UNKNOWN_ERROR;
        }
        parcel->position += static_cast<size_t>(traceBytes);
        if (read->exception == EX_SERVICE_SPECIFIC) {
            result = readAligned(parcel, &read->errorCode, __func__);
        } else if (read->exception == EX_PARCELABLE) {
            result = skipSized();
        }
        if (result != STATUS_OK) return result;
    }
    // Any other exception value is kept as sent; the getters prune it.
    if (status == nullptr) fatal(__func__, "status is null (the status read is stored there)");
    *status = read.release();
    return STATUS_OK;
}

binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length) {
    if (string == nullptr) {
        if (length != -1) {
            host::binder::internal::platformLog(
                    ANDROID_LOG_WARN, nullptr,
                    "AParcel_writeString: null string must be used with length == "
                    "-1.");
            return STATUS_BAD_VALUE;
        }
        return writeAligned(parcel, int32_t{-1}, __func__);
    }
    if (length < 0) {
        host::binder::internal::platformLog(
                ANDROID_LOG_WARN, nullptr,
                "AParcel_writeString: Negative string length: " + std::to_string(length));
        return STATUS_BAD_VALUE;
    }
    // Sent as UTF-16, converted as libutils does: only a sequence cut short by the end of the
    // text is refused, before anything is written.
    const auto* text = reinterpret_cast<const uint8_t*>(string);
    const int64_t units = unicode::utf16Length(text, static_cast<size_t>(length));
    if (units < 0 || units >= kInt32Max) {
        host::binder::internal::platformLog(
                ANDROID_LOG_WARN, nullptr,
                "AParcel_writeString: Invalid string length: " + std::to_string(units));
        return STATUS_BAD_VALUE;
    }
    binder_status_t status = writeAligned(parcel, static_cast<int32_t>(units), __func__);
    if (status != STATUS_OK) return status;
    const size_t bytes = static_cast<size_t>(units) * sizeof(char16_t);
    uint8_t* out = writeInplace(parcel, bytes + sizeof(char16_t), __func__);
    if (out == nullptr) return STATUS_NO_MEMORY;
    unicode::toUtf16(text, static_cast<size_t>(length), out);
    memset(out + bytes, 0, sizeof(char16_t));
    return STATUS_OK;
}

binder_status_t AParcel_readString(const AParcel* parcel, void* stringData,
                                   AParcel_stringAllocator allocator) {
    std::u16string units;
    if (!readString16(parcel, &units)) {
        // A null string, and equally one cut short or without its terminator: the allocator
        // decides, with no buffer to fill.
        return allocator(stringData, -1, nullptr) ? STATUS_OK : STATUS_UNEXPECTED_NULL;
    }
    const size_t bytes = units.empty() ? 1 : unicode::utf8Length(units) + 1;
    if (bytes > static_cast<size_t>(kInt32Max)) return STATUS_BAD_VALUE;
    char* buffer = nullptr;
    if (!allocator(stringData, static_cast<int32_t>(bytes), &buffer) || buffer == nullptr) {
        return STATUS_NO_MEMORY;
    }
    unicode::toUtf8(units, buffer);
    return STATUS_OK;
}

binder_status_t AParcel_writeStringArray(AParcel* parcel, const void* arrayData, int32_t length,
                                         AParcel_stringArrayElementGetter getter) {
    return writeElements(parcel, length, __func__, [&](size_t index) -> binder_status_t {
        int32_t elementLength = 0;
        const char* element = getter(arrayData, index, &elementLength);
        if (element == nullptr && elementLength != -1) return STATUS_BAD_VALUE;
        return AParcel_writeString(parcel, element, elementLength);
    });
}

binder_status_t AParcel_readStringArray(const AParcel* parcel, void* arrayData,
                                        AParcel_stringArrayAllocator allocator,
                                        AParcel_stringArrayElementAllocator elementAllocator) {
    return readElements(
            parcel, __func__, [&](int32_t length) { return allocator(arrayData, length); },
            [&](size_t index) {
                ElementAllocation element{arrayData, index, elementAllocator};
                return AParcel_readString(parcel, &element, ElementAllocation::allocate);
            });
}

binder_status_t AParcel_writeInt32(AParcel* parcel, int32_t value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeUint32(AParcel* parcel, uint32_t value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeInt64(AParcel* parcel, int64_t value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeUint64(AParcel* parcel, uint64_t value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeFloat(AParcel* parcel, float value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeDouble(AParcel* parcel, double value) {
    return writeAligned(parcel, value, __func__);
}
binder_status_t AParcel_writeBool(AParcel* parcel, bool value) {
    return writeAligned(parcel, static_cast<int32_t>(value), __func__);
}
binder_status_t AParcel_writeChar(AParcel* parcel, char16_t value) {
    return writeAligned(parcel, static_cast<int32_t>(value), __func__);
}
binder_status_t AParcel_writeByte(AParcel* parcel, int8_t value) {
    return writeAligned(parcel, static_cast<int32_t>(value), __func__);
}

binder_status_t AParcel_readInt32(const AParcel* parcel, int32_t* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readUint32(const AParcel* parcel, uint32_t* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readInt64(const AParcel* parcel, int64_t* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readUint64(const AParcel* parcel, uint64_t* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readFloat(const AParcel* parcel, float* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readDouble(const AParcel* parcel, double* value) {
    return readAligned(parcel, value, __func__);
}
binder_status_t AParcel_readBool(const AParcel* parcel, bool* value) {
    if (value == nullptr) {
        fatal(__func__, "the value pointer is null (the value read is stored there)");
    }
    int32_t wide = 0;
    binder_status_t status = readAligned(parcel, &wide, __func__);
    *value = wide != 0;
    return status;
}
binder_status_t AParcel_readChar(const AParcel* parcel, char16_t* value) {
    return readWidened(parcel, value, __func__);
}
binder_status_t AParcel_readByte(const AParcel* parcel, int8_t* value) {
    return readWidened(parcel, value, __func__);
}

binder_status_t AParcel_writeInt32Array(AParcel* parcel, const int32_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length, __func__);
}
binder_status_t AParcel_writeInt64Array(AParcel* parcel, const int64_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length, __func__);
}
binder_status_t AParcel_writeByteArray(AParcel* parcel, const int8_t* arrayData, int32_t length) {
    return writeArray(parcel, arrayData, length, __func__);
}
binder_status_t AParcel_readInt32Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int32ArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator, __func__);
}
binder_status_t AParcel_readInt64Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int64ArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator, __func__);
}
binder_status_t AParcel_readByteArray(const AParcel* parcel, void* arrayData,
                                      AParcel_byteArrayAllocator allocator) {
    return readArray(parcel, arrayData, allocator, __func__);
}

binder_status_t AParcel_writeParcelableArray(AParcel* parcel, const void* arrayData, int32_t length,
                                             AParcel_writeParcelableElement elementWriter) {
    return writeElements(parcel, length, __func__,
                         [&](size_t index) { return elementWriter(parcel, arrayData, index); });
}

binder_status_t AParcel_readParcelableArray(const AParcel* parcel, void* arrayData,
                                            AParcel_parcelableArrayAllocator allocator,
                                            AParcel_readParcelableElement elementReader) {
    return readElements(
            parcel, __func__, [&](int32_t length) { return allocator(arrayData, length); },
            [&](size_t index) { return elementReader(parcel, arrayData, index); });
}
