// The host parcel's readers on arbitrary bytes, in an arbitrary order of reads and positions.
#include <android/binder_parcel.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <internal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Gives the reader room for length characters inside the caller's string. A negative length stands
// for a null string: returning true accepts it, and the string stays empty. The buffer points into
// the string's own storage, so the string must not be resized while the reader fills it.
bool stringAllocator(void* data, int32_t length, char** buffer) {
    auto* s = static_cast<std::string*>(data);
    if (length < 0) return true;  // null
    s->resize(static_cast<size_t>(length));
    *buffer = s->data();
    return true;
}

// The same contract for the int32_t, int64_t and int8_t arrays. data must point to a vector of
// exactly T, as the cast is unchecked.
template <typename T>
bool arrayAllocator(void* data, int32_t length, T** buffer) {
    auto* v = static_cast<std::vector<T>*>(data);
    if (length < 0) return true;
    v->resize(static_cast<size_t>(length));
    *buffer = v->data();
    return true;
}

// Only sizes the vector; no buffer is handed back, because readElement fills the elements one by
// one.
bool parcelableAllocator(void* data, int32_t length) {
    auto* v = static_cast<std::vector<int32_t>*>(data);
    if (length < 0) return true;
    v->resize(static_cast<size_t>(length));
    return true;
}

// index must lie below the size that parcelableAllocator set, since operator[] does not check it.
// The read's status is passed on, so a parcel that runs short is reported.
binder_status_t readElement(const AParcel* parcel, void* data, size_t index) {
    return AParcel_readInt32(parcel, &(*static_cast<std::vector<int32_t>*>(data))[index]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // FuzzedDataProvider takes integers from the end of the input and bytes from the front. A last
    // byte of 34 gives 34 % 33 = 1, so one operation byte is taken from the front and everything
    // between becomes the parcel.
    std::vector<uint8_t> reads =
            provider.ConsumeBytes<uint8_t>(provider.ConsumeIntegralInRange(0, 32));
    std::vector<uint8_t> bytes = provider.ConsumeRemainingBytes<uint8_t>();
    AParcel* parcel = AParcel_create();
    // Set directly, past the write functions, so the contents need not be anything a writer could
    // produce.
    parcel->data = bytes;
    // Statuses are ignored on purpose of coverage: a failed read does not end the loop, and the
    // next one starts from whatever position it left.
    for (uint8_t op : reads) {
        switch (op % 17) {
            case 0: {
                int32_t v;
                AParcel_readInt32(parcel, &v);
                break;
            }
            case 1: {
                uint32_t v;
                AParcel_readUint32(parcel, &v);
                break;
            }
            case 2: {
                int64_t v;
                AParcel_readInt64(parcel, &v);
                break;
            }
            case 3: {
                uint64_t v;
                AParcel_readUint64(parcel, &v);
                break;
            }
            case 4: {
                float v;
                AParcel_readFloat(parcel, &v);
                break;
            }
            case 5: {
                double v;
                AParcel_readDouble(parcel, &v);
                break;
            }
            case 6: {
                bool v;
                AParcel_readBool(parcel, &v);
                break;
            }
            case 7: {
                char16_t v;
                AParcel_readChar(parcel, &v);
                break;
            }
            case 8: {
                int8_t v;
                AParcel_readByte(parcel, &v);
                break;
            }
            case 9: {
                std::string s;
                AParcel_readString(parcel, &s, stringAllocator);
                break;
            }
            case 10: {
                std::vector<int32_t> v;
                AParcel_readInt32Array(parcel, &v, arrayAllocator<int32_t>);
                break;
            }
            case 11: {
                std::vector<int64_t> v;
                AParcel_readInt64Array(parcel, &v, arrayAllocator<int64_t>);
                break;
            }
            case 12: {
                std::vector<int8_t> v;
                AParcel_readByteArray(parcel, &v, arrayAllocator<int8_t>);
                break;
            }
            case 13: {
                // A successful read can still yield a null binder, hence both checks. A non-null
                // one comes with a strong reference that has to be released here, or each run
                // would leak it.
                AIBinder* binder = nullptr;
                if (AParcel_readStrongBinder(parcel, &binder) == STATUS_OK && binder != nullptr) {
                    AIBinder_decStrong(binder);
                }
                break;
            }
            case 14: {
                // The status object belongs to the caller after a successful read, so it is
                // deleted here.
                AStatus* status = nullptr;
                if (AParcel_readStatusHeader(parcel, &status) == STATUS_OK && status != nullptr) {
                    AStatus_delete(status);
                }
                break;
            }
            case 15: {
                std::vector<int32_t> v;
                AParcel_readParcelableArray(parcel, &v, parcelableAllocator, readElement);
                break;
            }
            case 16:
                // Only bytes with remainder 16 get here: 16, 33, 50 and so on up to 254. They give
                // positions 0, 68, 136 up to 952, which may lie beyond the parcel's data.
                AParcel_setDataPosition(parcel, static_cast<int32_t>(op) * 4 - 64);
                break;
        }
    }
    AParcel_getDataPosition(parcel);
    AParcel_getDataSize(parcel);
    AParcel_delete(parcel);
    return 0;
}
