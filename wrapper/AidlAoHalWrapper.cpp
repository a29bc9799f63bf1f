/*
 * Forwards each AO operation to the remote service and folds two outcomes, the binder status and
 * the service's own answer, into one int32_t through HalCallResult. The service pointer comes from
 * the connection base class and is used without a check, so a successful Connect has to come
 * first. Registration also wraps the caller's callable in a binder object that the service can
 * call back.
 */
#include "AidlAoHalWrapper.h"

#include <android/binder_interface_utils.h>

#include <memory>
#include <utility>

#include "AidlAoClientListener.h"
#include "HalCallResult.h"

// Anchors the interface's vtable in this library.
IAoHalWrapper::~IAoHalWrapper() = default;

// The one instantiation that matches the extern template in the header; without it, users of the
// class would have no definitions to link against.
template class vok::AidlHalConnection<
        IAoHalWrapper, aidl::vendor::zantu::hardware::aoservice::IAOService, AoConnectionTraits>;

AidlAoHalWrapper::AidlAoHalWrapper() = default;

AidlAoHalWrapper::~AidlAoHalWrapper() = default;

int32_t AidlAoHalWrapper::Init(std::string initParam) {
    // Preset so that it holds a defined value even when the call fails before an answer is
    // written.
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->init(initParam, &answer);
    return vok::HalCallResult(status, answer, kAoLogTag, "Init service error !");
}

int32_t AidlAoHalWrapper::RegisterListener(AoListenerCallback callback, uint32_t pipelineId,
                                           uint32_t listenerId, int32_t listenerParam) {
    // A new listener per call, also for an empty callable; binder keeps it alive from here on.
    std::shared_ptr<AidlAoClientListener> listener =
            ndk::SharedRefBase::make<AidlAoClientListener>(std::move(callback));
    int32_t answer = 0;
    // The ids are unsigned in the client API but signed in the AIDL interface, hence the casts
    // here and in UnregisterListener, which must convert alike for the ids to match.
    ndk::ScopedAStatus status =
            service->registerListener(listener, static_cast<int32_t>(pipelineId),
                                      static_cast<int32_t>(listenerId), listenerParam, &answer);
    return vok::HalCallResult(status, answer, kAoLogTag, "RegisterListener service error !");
}

int32_t AidlAoHalWrapper::UnregisterListener(uint32_t pipelineId, uint32_t listenerId) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->unregisterListener(
            static_cast<int32_t>(pipelineId), static_cast<int32_t>(listenerId), &answer);
    return vok::HalCallResult(status, answer, kAoLogTag, "UnregisterListener service error !");
}

int32_t AidlAoHalWrapper::RegisterPipelineWithParams(int32_t pipelineId, std::string parameter) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->registerPipelineWithParams(pipelineId, parameter, &answer);
    return vok::HalCallResult(status, answer, kAoLogTag,
                              "RegisterPipelineWithParams service error !");
}

int32_t AidlAoHalWrapper::RunCommandWithParams(std::string command, std::string params) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->runCommandWithParams(command, params, &answer);
    return vok::HalCallResult(status, answer, kAoLogTag, "RunCommandWithParams service error !");
}

bool AidlAoHalWrapper::IsServiceAlive() {
    return ServiceAlive();
}
