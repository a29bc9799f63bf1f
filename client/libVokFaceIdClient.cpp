// The face command channel: one entry point, no connection kept between commands.
#include <VokClient.h>
#include <android/binder_status.h>
#include <android/log.h>

#include <cstdint>

#include "AidlFaceIdHalWrapper.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "VokMutex.h"

namespace {

static_assert(kVokFaceInvalidBuffer == STATUS_BAD_VALUE,
              "the invalid buffer is refused as binder would");

// Serialises the commands, look-up included.
VOK_INIT_FACE vok::Mutex faceIdLock;

}  // namespace

extern "C" {

int32_t VokFaceIdSendCommand(int32_t command, const uint8_t* data, uint32_t length) {
    if (vok::RefuseReentry(faceIdLock, kFaceIdLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(faceIdLock);
    __android_log_print(ANDROID_LOG_INFO, kFaceIdLogTag, "%s +", __func__);
    // Refused before the look-up: there is nothing to copy from.
    if (data == nullptr && length > 0) {
        __android_log_print(ANDROID_LOG_ERROR, kFaceIdLogTag, "sendCommand invalid buffer !");
        return STATUS_BAD_VALUE;
    }
    // Looked up afresh for every command and released when it is done.
    AidlFaceIdHalWrapper wrapper;
    if (!wrapper.Connect()) return kVokFaceUnreachable;
    int32_t result = wrapper.SendCommand(command, data, length);
    __android_log_print(ANDROID_LOG_INFO, kFaceIdLogTag, "%s -", __func__);
    return result;
}

}  // extern "C"
