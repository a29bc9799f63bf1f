// The motion client: its four entry points, the record of the registered callable and of the
// started motion types, and its replay rule; the connection and the recovery are the watched
// clients' shared path. Everything but the start of ServiceDiedNotify runs with motionLock held.
#include <VokClient.h>
#include <android/log.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "AidlMotionHalWrapper.h"
#include "ClientLines.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceInstance.h"
#include "ServiceWatch.h"
#include "VokMutex.h"
#include "WatchedClient.h"

namespace {

constexpr int32_t kMotionTypes = 64;

// One flag per motion type, packed in one 64-bit word.
using StartedMotions = std::bitset<kMotionTypes>;
static_assert(sizeof(StartedMotions) == sizeof(uint64_t), "one word for the 64 flags");

// The client's objects. Only the Unload below must come after them all: WatchedClient says why.
VOK_INIT_MOTION vok::Mutex motionLock;
VOK_INIT_MOTION std::unique_ptr<IMotionHalWrapper> motionWrapper VOK_GUARDED_BY(motionLock);
VOK_INIT_MOTION MotionEventCallback motionCallback VOK_GUARDED_BY(motionLock);
VOK_INIT_MOTION StartedMotions startedMotions VOK_GUARDED_BY(motionLock);
VOK_INIT_MOTION vok::ServiceWatch motionWatch{
        vok::kMotionLines, vok::InstanceOf<aidl::vendor::zantu::hardware::motion::IMotion>()};

// The client's part of the shared path, as WatchedClient lists it. It names every object above,
// so that the Unload below cannot come before any of them.
struct MotionClient {
    static vok::Mutex& Lock() VOK_RETURN_CAPABILITY(motionLock) { return motionLock; }
    static std::unique_ptr<IMotionHalWrapper>& Wrapper() VOK_REQUIRES(motionLock) {
        return motionWrapper;
    }
    static vok::ServiceWatch& Watch() { return motionWatch; }
    static void ConnectedNoLock(IMotionHalWrapper& /*wrapper*/) {}
    static auto RecordsNoLock() VOK_REQUIRES(motionLock) {
        return std::tie(motionCallback, startedMotions);
    }
    static bool KeepsRecordsNoLock() VOK_REQUIRES(motionLock) {
        return static_cast<bool>(motionCallback) || startedMotions.any();
    }
    static bool ReplayNoLock(const MotionEventCallback& callback, const StartedMotions& started)
            VOK_REQUIRES(motionLock);
};

using MotionPath = vok::WatchedClient<MotionClient, AidlMotionHalWrapper, vok::kMotionLines>;
// The client's last object, so the first to go at unload.
VOK_INIT_MOTION MotionPath::Unload motionUnload;

// The wrapper for an operation on motion type recoMotion, or null with the refusal in *refused.
// The range check comes after the wrapper: while the service is unreachable -16 wins.
template <vok::From from = vok::From::Call>
IMotionHalWrapper* WrapperForTypeNoLock(int32_t recoMotion, int32_t* refused)
        VOK_REQUIRES(motionLock) {
    IMotionHalWrapper* wrapper = MotionPath::ObtainNoLock<from>();
    if (wrapper == nullptr) {
        *refused = kVokMotionUnreachable;
        return nullptr;
    }
    if (recoMotion < 0 || recoMotion >= kMotionTypes) {
        __android_log_print(ANDROID_LOG_ERROR, kMotionLogTag, "recoMotion: %d error !", recoMotion);
        *refused = kVokMotionTypeOutOfRange;
        return nullptr;
    }
    return wrapper;
}

template <vok::From from = vok::From::Call>
int32_t VokMotionRegisterCallbackNoLock(MotionEventCallback&& callback) VOK_REQUIRES(motionLock) {
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    IMotionHalWrapper* wrapper = MotionPath::ObtainNoLock<from>();
    if (wrapper == nullptr) return kVokMotionUnreachable;
    // Recorded before the call and kept whatever the service answers.
    motionCallback = callback;
    int32_t result = wrapper->RegisterCallback(std::move(callback));
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

template <vok::From from = vok::From::Call>
int32_t VokMotionStartMotionRecoNoLock(int32_t recoMotion) VOK_REQUIRES(motionLock) {
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    int32_t refused = 0;
    IMotionHalWrapper* wrapper = WrapperForTypeNoLock<from>(recoMotion, &refused);
    if (wrapper == nullptr) return refused;
    // Set before the call and kept whatever the service answers.
    startedMotions.set(static_cast<size_t>(recoMotion));
    int32_t result = wrapper->StartMotionReco(recoMotion);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

// The callable again unless it is empty, then every started type in ascending order. The first
// call makes the one connection attempt; if it fails nothing more is tried. Each call records
// its part again before it reaches the service, whatever the service answers.
bool MotionClient::ReplayNoLock(const MotionEventCallback& callback,
                                const StartedMotions& started) {
    if (callback) {
        VokMotionRegisterCallbackNoLock<vok::From::Replay>(MotionEventCallback(callback));
        if (motionWrapper == nullptr) return false;
    }
    for (int32_t type = 0; type < kMotionTypes; ++type) {
        if (!started.test(static_cast<size_t>(type))) continue;
        VokMotionStartMotionRecoNoLock<vok::From::Replay>(type);
        if (motionWrapper == nullptr) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int32_t VokMotionRegisterCallback(MotionEventCallback callback) {
    if (vok::RefuseReentry(motionLock, kMotionLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(motionLock);
    return VokMotionRegisterCallbackNoLock(std::move(callback));
}

int32_t VokMotionStartMotionReco(int32_t recoMotion) {
    if (vok::RefuseReentry(motionLock, kMotionLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(motionLock);
    return VokMotionStartMotionRecoNoLock(recoMotion);
}

int32_t VokMotionStopMotionReco(int32_t recoMotion) {
    if (vok::RefuseReentry(motionLock, kMotionLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(motionLock);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    int32_t refused = 0;
    IMotionHalWrapper* wrapper = WrapperForTypeNoLock(recoMotion, &refused);
    if (wrapper == nullptr) return refused;
    // Cleared before the call and kept clear whatever the service answers.
    startedMotions.reset(static_cast<size_t>(recoMotion));
    int32_t result = wrapper->StopMotionReco(recoMotion);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

int32_t VokMotionSendInfo(int32_t recoMotion, const std::vector<int32_t>& info) {
    if (vok::RefuseReentry(motionLock, kMotionLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(motionLock);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    int32_t refused = 0;
    IMotionHalWrapper* wrapper = WrapperForTypeNoLock(recoMotion, &refused);
    if (wrapper == nullptr) return refused;
    int32_t result = wrapper->SendInfoToMotion(recoMotion, info);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

}  // extern "C"
