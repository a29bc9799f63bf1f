// The AO client: its five entry points, the record of what callers registered and the recovery
// after the service's death. Everything but the start of ServiceDiedNotify runs with aoLock
// held.
#include <VokClient.h>
#include <android/log.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "AidlAoHalWrapper.h"
#include "DeathGate.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceWatch.h"
#include "VokMutex.h"

namespace {

// What callers registered for one pipeline and the service accepted.
struct AoCmdParameter {
    AoListenerCallback callback;
    uint32_t listenerId = 0;
    int32_t listenerParam = 0;
    std::string parameter;
};

extern vok::Mutex aoLock;

// Constructed in this order at load and destroyed in reverse at unload, so the wrapper goes last
// and its destruction (which unlinks the death notification) takes no lock.
VOK_INIT_AO std::unique_ptr<IAoHalWrapper> aoWrapper VOK_GUARDED_BY(aoLock);
VOK_INIT_AO vok::Mutex aoLock;
VOK_INIT_AO std::map<uint32_t, AoCmdParameter> aoCmdParameters VOK_GUARDED_BY(aoLock);
// After everything its notification touches, so that it goes before them at unload.
VOK_INIT_AO vok::ServiceWatch aoWatch{kAoLogTag, "ao registerForServiceNotifications failed !"};
// Constant-initialised, never destroyed: a death delivered while the library unloads finds it.
vok::DeathGate aoDeathGate;
// Last, so that it goes first at unload: from then on a death starts no recovery.
VOK_INIT_AO vok::DeathGate::Closer aoDeathGateCloser{aoDeathGate};

void ServiceDiedNotify() VOK_EXCLUDES(aoLock);
void ServiceRegisteredNotify(const char* instance, AIBinder* registered, void* cookie)
        VOK_EXCLUDES(aoLock);
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(aoLock);

// A new connected wrapper; null if the service is not reachable.
IAoHalWrapper* ConnectAoWrapperNoLock() VOK_REQUIRES(aoLock) {
    auto wrapper = std::make_unique<AidlAoHalWrapper>();
    if (!wrapper->Connect(ServiceDiedNotify)) {
        __android_log_print(ANDROID_LOG_ERROR, kAoLogTag, "ao getService failed !");
        return nullptr;
    }
    aoWrapper = std::move(wrapper);
    // Records kept by a recovery that could not reconnect: this service has none of them yet.
    if (!aoCmdParameters.empty()) RecoverNoLock(false);
    return aoWrapper.get();
}

// The connected wrapper, connecting a new one when there is none; null if the service is not
// reachable.
inline IAoHalWrapper* ObtainAoWrapperNoLock() VOK_REQUIRES(aoLock) {
    if (aoWrapper != nullptr) return aoWrapper.get();
    return ConnectAoWrapperNoLock();
}

// The record of pipelineId, a new empty one if there is none.
AoCmdParameter& RecordNoLock(uint32_t pipelineId) VOK_REQUIRES(aoLock) {
    return aoCmdParameters.try_emplace(pipelineId).first->second;
}

void LogRegistrySizeNoLock() VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "remaining parameters size: %d",
                        static_cast<int>(aoCmdParameters.size()));
}

void LogRegistryEntriesNoLock() VOK_REQUIRES(aoLock) {
    for (const auto& [pipelineId, entry] : aoCmdParameters) {
        __android_log_print(ANDROID_LOG_INFO, kAoLogTag,
                            "client remain pipelineId: %d, parameter: %s",
                            static_cast<int>(pipelineId), entry.parameter.c_str());
    }
}

int32_t VokAoInitNoLock(std::string&& initParam) VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = ObtainAoWrapperNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->Init(std::move(initParam));
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

int32_t VokAoRegisterListenerNoLock(AoListenerCallback&& callback, uint32_t pipelineId,
                                    uint32_t listenerId, int32_t listenerParam)
        VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = ObtainAoWrapperNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->RegisterListener(callback, pipelineId, listenerId, listenerParam);
    if (result == 0) {
        // A new entry starts with an empty parameter; an existing one keeps its parameter.
        AoCmdParameter& entry = RecordNoLock(pipelineId);
        entry.callback = std::move(callback);
        entry.listenerId = listenerId;
        entry.listenerParam = listenerParam;
        LogRegistrySizeNoLock();
        LogRegistryEntriesNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

int32_t VokAoRegisterPipelineWithParamsNoLock(int32_t pipelineId, std::string&& parameter)
        VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = ObtainAoWrapperNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->RegisterPipelineWithParams(pipelineId, parameter);
    if (result == 0) {
        // Keyed by the same 32 bits as the listener calls' unsigned ids.
        RecordNoLock(static_cast<uint32_t>(pipelineId)).parameter = std::move(parameter);
        LogRegistrySizeNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

// Registers every record again: init with "3", then per pipeline, in ascending unsigned order,
// its parameter string and then its listener. Each accepted call records itself again; a part
// that failed because the new service died as well is kept as it was.
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", "VokAoCmdRecover");
    // Moved out, not copied: every record is registered again from here.
    std::map<uint32_t, AoCmdParameter> snapshot = std::move(aoCmdParameters);
    aoCmdParameters.clear();
    // From inside its own death notification: the destructor unlinks and deletes the recipient.
    if (discardWrapper) aoWrapper.reset();
    VokAoInitNoLock("3");
    if (aoWrapper == nullptr) {
        // Not back in time. Replaying now would only repeat the look-ups per record and lose
        // them; the first later call that reaches the service replays them instead, or the
        // service's registration does, for a process that never calls again.
        aoCmdParameters = std::move(snapshot);
        if (!aoCmdParameters.empty()) {
            aoWatch.Arm(vok::InstanceOf<aidl::vendor::zantu::hardware::aoservice::IAOService>(),
                        ServiceRegisteredNotify);
        }
    } else {
        for (const auto& [pipelineId, entry] : snapshot) {
            if (!entry.parameter.empty() &&
                VokAoRegisterPipelineWithParamsNoLock(static_cast<int32_t>(pipelineId),
                                                      std::string(entry.parameter)) != 0 &&
                !aoWrapper->IsServiceAlive()) {
                // The new service died in turn: the recovery its death starts tries again.
                aoCmdParameters[pipelineId].parameter = entry.parameter;
            }
            if (entry.callback &&
                VokAoRegisterListenerNoLock(AoListenerCallback(entry.callback), pipelineId,
                                            entry.listenerId, entry.listenerParam) != 0 &&
                !aoWrapper->IsServiceAlive()) {
                AoCmdParameter& kept = aoCmdParameters[pipelineId];
                kept.callback = entry.callback;
                kept.listenerId = entry.listenerId;
                kept.listenerParam = entry.listenerParam;
            }
        }
    }
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", "VokAoCmdRecover");
}

// The death callback of every AO wrapper, on the binder thread that delivers the death.
void ServiceDiedNotify() VOK_EXCLUDES(aoLock) {
    // Once the library unloads, the lock and the records are going: no recovery starts.
    vok::DeathGate::Pass pass(aoDeathGate);
    if (!pass) return;
    __android_log_print(ANDROID_LOG_ERROR, kAoLogTag, "ao Service died, start recover !");
    vok::MutexGuard guard(aoLock);
    RecoverNoLock(true);
}

// On a binder thread, each time the AO instance is registered once records wait for it.
void ServiceRegisteredNotify(const char* /*instance*/, AIBinder* registered, void* /*cookie*/)
        VOK_EXCLUDES(aoLock) {
    // Ours to release; the recovery looks the service up like any connection.
    ndk::SpAIBinder owned(registered);
    vok::MutexGuard guard(aoLock);
    // A call may have reconnected and replayed already.
    if (aoWrapper != nullptr || aoCmdParameters.empty()) return;
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "ao Service registered, start recover !");
    RecoverNoLock(false);
}

}  // namespace

extern "C" {

int32_t VokAoInit(std::string initParam) {
    if (vok::RefuseReentry(aoLock, kAoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(aoLock);
    return VokAoInitNoLock(std::move(initParam));
}

int32_t VokAoRegisterListener(AoListenerCallback callback, uint32_t pipelineId, uint32_t listenerId,
                              int32_t listenerParam) {
    if (vok::RefuseReentry(aoLock, kAoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(aoLock);
    return VokAoRegisterListenerNoLock(std::move(callback), pipelineId, listenerId, listenerParam);
}

int32_t VokAoUnregisterListener(uint32_t pipelineId, uint32_t listenerId) {
    if (vok::RefuseReentry(aoLock, kAoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(aoLock);
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = ObtainAoWrapperNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->UnregisterListener(pipelineId, listenerId);
    if (result == 0) {
        // The whole record goes, whichever listenerId it holds.
        aoCmdParameters.erase(pipelineId);
        LogRegistryEntriesNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

int32_t VokAoRegisterPipelineWithParams(int32_t pipelineId, std::string parameter) {
    if (vok::RefuseReentry(aoLock, kAoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(aoLock);
    return VokAoRegisterPipelineWithParamsNoLock(pipelineId, std::move(parameter));
}

int32_t VokAoRunCommandWithParams(std::string command, std::string params) {
    if (vok::RefuseReentry(aoLock, kAoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(aoLock);
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = ObtainAoWrapperNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->RunCommandWithParams(std::move(command), std::move(params));
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

}  // extern "C"
