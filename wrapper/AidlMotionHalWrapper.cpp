#include "AidlMotionHalWrapper.h"

#include <android/binder_interface_utils.h>

#include <memory>
#include <utility>

#include "AidlMotionClientListener.h"
#include "HalCallResult.h"

// Anchors the interface's vtable in this library.
IMotionHalWrapper::~IMotionHalWrapper() = default;

template class vok::AidlHalConnection<
        IMotionHalWrapper, aidl::vendor::zantu::hardware::motion::IMotion, MotionConnectionTraits>;

namespace {

// The service's one text for every failure but a registration's.
constexpr char kRecoErrorLine[] = "AoInit service error !";

}  // namespace

AidlMotionHalWrapper::AidlMotionHalWrapper() = default;

AidlMotionHalWrapper::~AidlMotionHalWrapper() = default;

int32_t AidlMotionHalWrapper::RegisterCallback(MotionEventCallback callback) {
    // A new listener per call, also for an empty callable; binder keeps it alive from here on.
    std::shared_ptr<AidlMotionClientListener> listener =
            ndk::SharedRefBase::make<AidlMotionClientListener>(std::move(callback));
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->registerCallback(listener, &answer);
    return vok::HalCallResult(status, answer, kMotionLogTag, "RegisterCallback service error !");
}

int32_t AidlMotionHalWrapper::StartMotionReco(int32_t recoMotion) {
    int32_t answer = 0;
    // The service's two further arguments are always -1 and 0 from this library.
    ndk::ScopedAStatus status = service->startMotionReco(recoMotion, -1, 0, &answer);
    return vok::HalCallResult(status, answer, kMotionLogTag, kRecoErrorLine);
}

int32_t AidlMotionHalWrapper::StopMotionReco(int32_t recoMotion) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->stopMotionReco(recoMotion, &answer);
    return vok::HalCallResult(status, answer, kMotionLogTag, kRecoErrorLine);
}

int32_t AidlMotionHalWrapper::SendInfoToMotion(int32_t recoMotion,
                                               const std::vector<int32_t>& info) {
    int32_t answer = 0;
    ndk::ScopedAStatus status = service->sendInfoToMotion(recoMotion, info, &answer);
    return vok::HalCallResult(status, answer, kMotionLogTag, kRecoErrorLine);
}
