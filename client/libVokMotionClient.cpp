// The motion client: its four entry points, the record of the registered callable and of the
// started motion types, and the recovery after the service's death. Everything but the start
// of ServiceDiedNotify runs with motionLock held.
#include <VokClient.h>
#include <android/log.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "AidlMotionHalWrapper.h"
#include "DeathGate.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceWatch.h"
#include "VokMutex.h"

namespace {

constexpr int32_t kMotionTypes = 64;

// One flag per motion type, packed in one 64-bit word.
using StartedMotions = std::bitset<kMotionTypes>;
static_assert(sizeof(StartedMotions) == sizeof(uint64_t), "one word for the 64 flags");

extern vok::Mutex motionLock;

// Constructed in this order at load and destroyed in reverse at unload, so the wrapper goes last
// and its destruction (which unlinks the death notification) takes no lock.
VOK_INIT_MOTION std::unique_ptr<IMotionHalWrapper> motionWrapper VOK_GUARDED_BY(motionLock);
VOK_INIT_MOTION MotionEventCallback motionCallback VOK_GUARDED_BY(motionLock);
VOK_INIT_MOTION vok::Mutex motionLock;
VOK_INIT_MOTION StartedMotions startedMotions VOK_GUARDED_BY(motionLock);
// After everything its notification touches, so that it goes before them at unload.
VOK_INIT_MOTION vok::ServiceWatch motionWatch{kMotionLogTag,
                                              "motion registerForServiceNotifications failed !"};
// Constant-initialised, never destroyed: a death delivered while the library unloads finds it.
vok::DeathGate motionDeathGate;
// Last, so that it goes first at unload: from then on a death starts no recovery.
VOK_INIT_MOTION vok::DeathGate::Closer motionDeathGateCloser{motionDeathGate};

void ServiceDiedNotify() VOK_EXCLUDES(motionLock);
void ServiceRegisteredNotify(const char* instance, AIBinder* registered, void* cookie)
        VOK_EXCLUDES(motionLock);
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(motionLock);

bool HasRecordsNoLock() VOK_REQUIRES(motionLock) {
    return static_cast<bool>(motionCallback) || startedMotions.any();
}

// A new connected wrapper; null if the service is not reachable.
IMotionHalWrapper* ConnectMotionWrapperNoLock() VOK_REQUIRES(motionLock) {
    auto wrapper = std::make_unique<AidlMotionHalWrapper>();
    if (!wrapper->Connect(ServiceDiedNotify)) {
        __android_log_print(ANDROID_LOG_ERROR, kMotionLogTag, "motion getService failed !");
        return nullptr;
    }
    motionWrapper = std::move(wrapper);
    // Records kept by a recovery that could not reconnect: this service has none of them yet.
    if (HasRecordsNoLock()) RecoverNoLock(false);
    return motionWrapper.get();
}

// The connected wrapper, connecting a new one when there is none; null if the service is not
// reachable.
inline IMotionHalWrapper* ObtainMotionWrapperNoLock() VOK_REQUIRES(motionLock) {
    if (motionWrapper != nullptr) return motionWrapper.get();
    return ConnectMotionWrapperNoLock();
}

// The wrapper for an operation on motion type recoMotion, or null with the refusal in *refused.
// The range check comes after the wrapper: while the service is unreachable -16 wins.
IMotionHalWrapper* WrapperForTypeNoLock(int32_t recoMotion, int32_t* refused)
        VOK_REQUIRES(motionLock) {
    IMotionHalWrapper* wrapper = ObtainMotionWrapperNoLock();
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

int32_t VokMotionRegisterCallbackNoLock(MotionEventCallback&& callback) VOK_REQUIRES(motionLock) {
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    IMotionHalWrapper* wrapper = ObtainMotionWrapperNoLock();
    if (wrapper == nullptr) return kVokMotionUnreachable;
    // Recorded before the call and kept whatever the service answers.
    motionCallback = callback;
    int32_t result = wrapper->RegisterCallback(std::move(callback));
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

int32_t VokMotionStartMotionRecoNoLock(int32_t recoMotion) VOK_REQUIRES(motionLock) {
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", __func__);
    int32_t refused = 0;
    IMotionHalWrapper* wrapper = WrapperForTypeNoLock(recoMotion, &refused);
    if (wrapper == nullptr) return refused;
    // Set before the call and kept whatever the service answers.
    startedMotions.set(static_cast<size_t>(recoMotion));
    int32_t result = wrapper->StartMotionReco(recoMotion);
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", __func__);
    return result;
}

// Registers the callable again unless it is empty, then restarts every started type in
// ascending order. The first step that needs the service makes the one connection attempt; if
// it fails nothing more is tried and the records stay for the next connection.
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(motionLock) {
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s +", "VokMotionCmdRecover");
    // Taken out while they are replayed, so that the connection the replay makes does not
    // replay them once more; each step that reaches a wrapper records its part again.
    MotionEventCallback callback = std::exchange(motionCallback, MotionEventCallback());
    const StartedMotions started = std::exchange(startedMotions, StartedMotions());
    // From inside its own death notification: the destructor unlinks and deletes the recipient.
    if (discardWrapper) motionWrapper.reset();
    bool reachable = true;
    if (callback) {
        VokMotionRegisterCallbackNoLock(MotionEventCallback(callback));
        reachable = motionWrapper != nullptr;
    }
    for (int32_t type = 0; reachable && type < kMotionTypes; ++type) {
        if (!started.test(static_cast<size_t>(type))) continue;
        VokMotionStartMotionRecoNoLock(type);
        reachable = motionWrapper != nullptr;
    }
    if (!reachable) {
        motionCallback = std::move(callback);
        startedMotions = started;
        // A process that only listens makes no later call: the registration replays them.
        motionWatch.Arm(vok::InstanceOf<aidl::vendor::zantu::hardware::motion::IMotion>(),
                        ServiceRegisteredNotify);
    }
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag, "%s -", "VokMotionCmdRecover");
}

// The death callback of every motion wrapper, on the binder thread that delivers the death.
void ServiceDiedNotify() VOK_EXCLUDES(motionLock) {
    // Once the library unloads, the lock and the records are going: no recovery starts.
    vok::DeathGate::Pass pass(motionDeathGate);
    if (!pass) return;
    __android_log_print(ANDROID_LOG_ERROR, kMotionLogTag, "motion Service died, start recover !");
    vok::MutexGuard guard(motionLock);
    RecoverNoLock(true);
}

// On a binder thread, each time the motion instance is registered once records wait for it.
void ServiceRegisteredNotify(const char* /*instance*/, AIBinder* registered, void* /*cookie*/)
        VOK_EXCLUDES(motionLock) {
    // Ours to release; the recovery looks the service up like any connection.
    ndk::SpAIBinder owned(registered);
    vok::MutexGuard guard(motionLock);
    // A call may have reconnected and replayed already.
    if (motionWrapper != nullptr || !HasRecordsNoLock()) return;
    __android_log_print(ANDROID_LOG_INFO, kMotionLogTag,
                        "motion Service registered, start recover !");
    RecoverNoLock(false);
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
