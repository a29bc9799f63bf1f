/*
 * Implements the druvo operations as one remote call each on the connection's service, which is
 * used unchecked and so must be connected first. Operations with a result fold the binder status
 * and the service's answer into one code through HalCallResult. The handle that RegisterClient
 * hands out is what UnregisterClient later needs.
 */
#include "AidlDruvoHalWrapper.h"

#include <android/binder_interface_utils.h>

#include <memory>
#include <utility>

#include "AidlDruvoClientListener.h"
#include "HalCallResult.h"

namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;

// Anchors the interface's vtable in this library.
IDruvoHalWrapper::~IDruvoHalWrapper() = default;

template class vok::AidlHalConnection<IDruvoHalWrapper, druvo::IDRUVOService,
                                      DruvoConnectionTraits>;

AidlDruvoHalWrapper::AidlDruvoHalWrapper() = default;

AidlDruvoHalWrapper::~AidlDruvoHalWrapper() = default;

// On failure out keeps what it held. With no return value, the caller can't tell a failed call
// from a service that reports no capabilities.
void AidlDruvoHalWrapper::GetCapabilities(std::vector<int32_t>& out) {
    std::vector<druvo::DRUVOCapability> capabilities;
    ndk::ScopedAStatus status = service->getCapabilities(&capabilities);
    if (!status.isOk()) {
        __android_log_print(ANDROID_LOG_ERROR, kDruvoLogTag, "%s",
                            "GetCapabilities service error !");
        return;
    }
    // Appended as received, repeats included.
    for (const druvo::DRUVOCapability& capability : capabilities) {
        out.push_back(capability.clientType);
    }
}

int32_t AidlDruvoHalWrapper::RegisterClient(DruvoClientCallback callback, uint32_t clientType,
                                            uint64_t* handle) {
    // A new listener per call, also for an empty callable; binder keeps it alive from here on.
    std::shared_ptr<AidlDruvoClientListener> listener =
            ndk::SharedRefBase::make<AidlDruvoClientListener>(std::move(callback));
    // Starting from 0 gives *handle a defined value even when the call fails before any reply is
    // read. The caller must therefore judge success by the result, not by the handle, and must
    // pass a non-null pointer.
    druvo::DRUVOClientHandleType registered;
    registered.handle = 0;
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->registerClient(listener, static_cast<int32_t>(clientType),
                                                        "0", &registered, &answer);
    int32_t result =
            vok::HalCallResult(status, answer, kDruvoLogTag, "RegisterClient service error !");
    // Whatever the service wrote, also with a non-zero answer.
    *handle = static_cast<uint64_t>(registered.handle);
    return result;
}

int32_t AidlDruvoHalWrapper::SendCommonData(int32_t firstValue, int32_t secondValue) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->sendCommonData(firstValue, secondValue, &answer);
    return vok::HalCallResult(status, answer, kDruvoLogTag, "SendCommonData service error !");
}

int32_t AidlDruvoHalWrapper::UnregisterClient(uint64_t handle) {
    druvo::DRUVOClientHandleType registered;
    // Reverses the cast made in RegisterClient, so a handle the service sees as negative returns
    // to it unchanged.
    registered.handle = static_cast<int64_t>(handle);
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->unregisterClient(registered, &answer);
    return vok::HalCallResult(status, answer, kDruvoLogTag, "UnregisterClient service error !");
}

bool AidlDruvoHalWrapper::IsServiceAlive() {
    return ServiceAlive();
}
