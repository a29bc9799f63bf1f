#include "AidlFaceIdHalWrapper.h"

#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <android/log.h>

#include <string>
#include <vector>

#include "HalCallResult.h"
#include "ServiceInstance.h"

using aidl::vendor::zantu::hardware::biometrics::kvfacerecognize::IBiometricsFaceRecognize;

AidlFaceIdHalWrapper::AidlFaceIdHalWrapper() = default;

AidlFaceIdHalWrapper::~AidlFaceIdHalWrapper() = default;

bool AidlFaceIdHalWrapper::Connect() {
    if (service != nullptr) return true;
    // Named once: every command looks the service up anew.
    static const std::string instance = vok::InstanceOf<IBiometricsFaceRecognize>();
    if (!AServiceManager_isDeclared(instance.c_str())) {
        __android_log_print(ANDROID_LOG_ERROR, kFaceIdLogTag, "faceid aidl getService failed !");
        return false;
    }
    {
        // One non-waiting look-up: a service that is not running now fails the command.
        ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
        // Empty for a binder of another interface, which counts as absent.
        service = IBiometricsFaceRecognize::fromBinder(binder);
    }
    if (service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kFaceIdLogTag, "faceid aidl getService failed !");
        return false;
    }
    // No death link is made: the "1" is a fixed part of the text.
    __android_log_print(ANDROID_LOG_INFO, kFaceIdLogTag, "link to faceid aidl service 1");
    return true;
}

int32_t AidlFaceIdHalWrapper::SendCommand(int32_t command, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> bytes;
    if (length > 0) bytes.assign(data, data + length);
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->sendCommand(command, bytes, &answer);
    return vok::HalCallResult(status, answer, kFaceIdLogTag, "sendCommand service error !");
}
