/*
 * Gives the AO service's two binder callbacks one callable shape: an error arrives as its code, 0
 * and an empty string, a result as 0, its value and its data.
 */
#include "AidlAoClientListener.h"

#include <android/binder_status.h>
#include <android/log.h>

#include <string>
#include <utility>

#include "LogTags.h"

AidlAoClientListener::AidlAoClientListener(AoListenerCallback callback)
    : callback(std::move(callback)) {}

AidlAoClientListener::~AidlAoClientListener() = default;

ndk::ScopedAStatus AidlAoClientListener::onError(int32_t errcode) {
    // Printed unsigned, so -5 appears in the log as 4294967291.
    __android_log_print(ANDROID_LOG_ERROR, kAoLogTag, "onError errcode = %u",
                        static_cast<uint32_t>(errcode));
    if (callback) callback(errcode, 0, std::string());
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus AidlAoClientListener::onPipelineDone(
        const aidl::vendor::zantu::hardware::aoservice::PipelineHidlResult& result) {
    if (callback) callback(0, static_cast<uint32_t>(result.resultValue), result.resultData);
    return ndk::ScopedAStatus::ok();
}
