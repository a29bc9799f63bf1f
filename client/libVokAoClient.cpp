// The AO client: its five entry points, the record of what callers registered and its replay
// rule; the connection and the recovery are the watched clients' shared path. Everything but the
// start of ServiceDiedNotify runs with aoLock held.
#include <VokClient.h>
#include <android/log.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "AidlAoHalWrapper.h"
#include "ClientLines.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceInstance.h"
#include "ServiceWatch.h"
#include "VokMutex.h"
#include "WatchedClient.h"

namespace {

// What callers registered for one pipeline and the service accepted.
struct AoCmdParameter {
    AoListenerCallback callback;
    uint32_t listenerId = 0;
    int32_t listenerParam = 0;
    std::string parameter;
};

using AoCmdParameters = std::map<uint32_t, AoCmdParameter>;

// The client's objects. Only the Unload below must come after them all: WatchedClient says why.
VOK_INIT_AO vok::Mutex aoLock;
VOK_INIT_AO std::unique_ptr<IAoHalWrapper> aoWrapper VOK_GUARDED_BY(aoLock);
VOK_INIT_AO AoCmdParameters aoCmdParameters VOK_GUARDED_BY(aoLock);
VOK_INIT_AO vok::ServiceWatch aoWatch{
        vok::kAoLines, vok::InstanceOf<aidl::vendor::zantu::hardware::aoservice::IAOService>()};

// The client's part of the shared path, as WatchedClient lists it. It names every object above,
// so that the Unload below cannot come before any of them.
struct AoClient {
    static vok::Mutex& Lock() VOK_RETURN_CAPABILITY(aoLock) { return aoLock; }
    static std::unique_ptr<IAoHalWrapper>& Wrapper() VOK_REQUIRES(aoLock) { return aoWrapper; }
    static vok::ServiceWatch& Watch() { return aoWatch; }
    static void ConnectedNoLock(IAoHalWrapper& /*wrapper*/) {}
    static auto RecordsNoLock() VOK_REQUIRES(aoLock) { return std::tie(aoCmdParameters); }
    static bool KeepsRecordsNoLock() VOK_REQUIRES(aoLock) { return !aoCmdParameters.empty(); }
    static bool ReplayNoLock(const AoCmdParameters& records) VOK_REQUIRES(aoLock);
};

using AoPath = vok::WatchedClient<AoClient, AidlAoHalWrapper, vok::kAoLines>;
// The client's last object, so the first to go at unload.
VOK_INIT_AO AoPath::Unload aoUnload;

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

template <vok::From from = vok::From::Call>
int32_t VokAoInitNoLock(std::string&& initParam) VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = AoPath::ObtainNoLock<from>();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->Init(std::move(initParam));
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

template <vok::From from = vok::From::Call>
int32_t VokAoRegisterListenerNoLock(AoListenerCallback&& callback, uint32_t pipelineId,
                                    uint32_t listenerId, int32_t listenerParam)
        VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = AoPath::ObtainNoLock<from>();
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

template <vok::From from = vok::From::Call>
int32_t VokAoRegisterPipelineWithParamsNoLock(int32_t pipelineId, std::string&& parameter)
        VOK_REQUIRES(aoLock) {
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s +", __func__);
    IAoHalWrapper* wrapper = AoPath::ObtainNoLock<from>();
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

// Init with "3", which makes the one connection; then per pipeline, in ascending unsigned order,
// its parameter string and then its listener. A part that failed because the new service died
// as well is kept as it was.
bool AoClient::ReplayNoLock(const AoCmdParameters& records) {
    VokAoInitNoLock<vok::From::Replay>("3");
    // Not back in time. Replaying now would only repeat the look-ups per record.
    if (aoWrapper == nullptr) return false;
    for (const auto& [pipelineId, entry] : records) {
        if (!entry.parameter.empty()) {
            int32_t result = VokAoRegisterPipelineWithParamsNoLock<vok::From::Replay>(
                    static_cast<int32_t>(pipelineId), std::string(entry.parameter));
            if (AoPath::LostToADeathNoLock(result)) {
                aoCmdParameters[pipelineId].parameter = entry.parameter;
            }
        }
        if (entry.callback) {
            int32_t result = VokAoRegisterListenerNoLock<vok::From::Replay>(
                    AoListenerCallback(entry.callback), pipelineId, entry.listenerId,
                    entry.listenerParam);
            if (AoPath::LostToADeathNoLock(result)) {
                AoCmdParameter& kept = aoCmdParameters[pipelineId];
                kept.callback = entry.callback;
                kept.listenerId = entry.listenerId;
                kept.listenerParam = entry.listenerParam;
            }
        }
    }
    return true;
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
    IAoHalWrapper* wrapper = AoPath::ObtainNoLock();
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
    IAoHalWrapper* wrapper = AoPath::ObtainNoLock();
    if (wrapper == nullptr) return kVokAoUnreachable;
    int32_t result = wrapper->RunCommandWithParams(std::move(command), std::move(params));
    __android_log_print(ANDROID_LOG_INFO, kAoLogTag, "%s -", __func__);
    return result;
}

}  // extern "C"
