/*
 * Passes each service event on to the callable given at construction, dropping the client handle.
 */
#include "AidlDruvoClientListener.h"

#include <cstdint>
#include <utility>
#include <vector>

AidlDruvoClientListener::AidlDruvoClientListener(DruvoClientCallback callback)
    : callback(std::move(callback)) {}

AidlDruvoClientListener::~AidlDruvoClientListener() = default;

ndk::ScopedAStatus AidlDruvoClientListener::NotifyDRUVOEvent(
        const aidl::vendor::zantu::hardware::camera::druvo::DRUVOClientHandleType& /*handle*/,
        const aidl::vendor::zantu::hardware::camera::druvo::DRUVOServiceResult& result) {
    if (callback) {
        // The result is only borrowed for this call, so the callable is given copies of both
        // vectors, which it may keep.
        callback(result.eventCode, std::vector<int32_t>(result.intValues),
                 std::vector<int64_t>(result.longValues));
    }
    return ndk::ScopedAStatus::ok();
}
