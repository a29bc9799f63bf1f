// Private structures of the simulated binder world, shared by the layer's sources.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AStatus {
    binder_exception_t exception = EX_NONE;
    int32_t serviceSpecific = 0;
    binder_status_t status = STATUS_OK;
    std::string message;
};

struct AParcel {
    std::vector<uint8_t> data;
    mutable size_t position = 0;
    // Binder objects by data offset; the parcel holds a strong reference on each.
    std::map<size_t, AIBinder*> objects;

    AParcel() = default;
    AParcel(const AParcel&) = delete;
    AParcel& operator=(const AParcel&) = delete;
    ~AParcel();
};

namespace host::binder::internal {

// Describes a binder for the trace: the interface descriptor or "null".
std::string describe(const AIBinder* binder);
// A C string literal of s.
std::string quote(const std::string& s);

}  // namespace host::binder::internal
