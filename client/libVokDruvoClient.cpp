// The camera always-on client: its four entry points, the capability cache, the record of
// registered client types and its replay rule; the connection and the recovery are the watched
// clients' shared path. Everything but the start of ServiceDiedNotify runs with druvoLock held.
#include <VokClient.h>
#include <android/log.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "AidlDruvoHalWrapper.h"
#include "ClientLines.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceInstance.h"
#include "ServiceWatch.h"
#include "VokMutex.h"
#include "WatchedClient.h"

namespace {

// One registration the service accepted: what the recovery needs to register it again.
struct DruvoClientParam {
    DruvoClientCallback callback;
    uint64_t handle = 0;
};

using DruvoClientParams = std::map<uint32_t, DruvoClientParam>;

// The client's objects. Only the Unload below must come after them all: WatchedClient says why.
VOK_INIT_DRUVO vok::Mutex druvoLock;
VOK_INIT_DRUVO std::unique_ptr<IDruvoHalWrapper> druvoWrapper VOK_GUARDED_BY(druvoLock);
VOK_INIT_DRUVO DruvoClientParams druvoClientParams VOK_GUARDED_BY(druvoLock);
// One capability list per connected wrapper, never emptied.
VOK_INIT_DRUVO std::vector<int32_t> druvoCapabilities VOK_GUARDED_BY(druvoLock);
VOK_INIT_DRUVO vok::ServiceWatch druvoWatch{
        vok::kDruvoLines,
        vok::InstanceOf<aidl::vendor::zantu::hardware::camera::druvo::IDRUVOService>()};

// The client's part of the shared path, as WatchedClient lists it. It names every object above,
// so that the Unload below cannot come before any of them.
struct DruvoClient {
    static vok::Mutex& Lock() VOK_RETURN_CAPABILITY(druvoLock) { return druvoLock; }
    static std::unique_ptr<IDruvoHalWrapper>& Wrapper() VOK_REQUIRES(druvoLock) {
        return druvoWrapper;
    }
    static vok::ServiceWatch& Watch() { return druvoWatch; }
    // Every new connection learns its service's list first.
    static void ConnectedNoLock(IDruvoHalWrapper& wrapper) VOK_REQUIRES(druvoLock) {
        wrapper.GetCapabilities(druvoCapabilities);
    }
    static auto RecordsNoLock() VOK_REQUIRES(druvoLock) { return std::tie(druvoClientParams); }
    static bool KeepsRecordsNoLock() VOK_REQUIRES(druvoLock) { return !druvoClientParams.empty(); }
    static bool ReplayNoLock(const DruvoClientParams& records) VOK_REQUIRES(druvoLock);
};

using DruvoPath = vok::WatchedClient<DruvoClient, AidlDruvoHalWrapper, vok::kDruvoLines>;
// The client's last object, so the first to go at unload.
VOK_INIT_DRUVO DruvoPath::Unload druvoUnload;

// A service reports a few types, so a search of the cache answers at once.
bool SupportedNoLock(int32_t clientType) VOK_REQUIRES(druvoLock) {
    return std::find(druvoCapabilities.begin(), druvoCapabilities.end(), clientType) !=
           druvoCapabilities.end();
}

void LogRegistryNoLock() VOK_REQUIRES(druvoLock) {
    for (const auto& [clientType, entry] : druvoClientParams) {
        // Only the handle's low 32 bits fit the line.
        __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "client remain type: %d handle: %d",
                            static_cast<int32_t>(clientType),
                            static_cast<int32_t>(static_cast<uint32_t>(entry.handle)));
    }
}

template <vok::From from = vok::From::Call>
int32_t VokDruvoRegisterClientNoLock(DruvoClientCallback&& callback, uint32_t clientType)
        VOK_REQUIRES(druvoLock) {
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", __func__);
    IDruvoHalWrapper* wrapper = DruvoPath::ObtainNoLock<from>();
    if (wrapper == nullptr) return kVokDruvoRefused;
    if (!SupportedNoLock(static_cast<int32_t>(clientType))) {
        __android_log_print(ANDROID_LOG_ERROR, kDruvoLogTag, "client type: %d not support",
                            static_cast<int32_t>(clientType));
        return kVokDruvoRefused;
    }
    // Still the place for the new record after the call: nothing else changes the records
    // while the lock is held, and a nested entry point is refused.
    auto next = druvoClientParams.lower_bound(clientType);
    if (next != druvoClientParams.end() && next->first == clientType) {
        __android_log_print(ANDROID_LOG_ERROR, kDruvoLogTag, "client type: %d has registed",
                            static_cast<int32_t>(clientType));
        return kVokDruvoRefused;
    }
    uint64_t handle = 0;
    int32_t result = wrapper->RegisterClient(callback, clientType, &handle);
    if (result == 0) {
        druvoClientParams.emplace_hint(next, clientType,
                                       DruvoClientParam{std::move(callback), handle});
        LogRegistryNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s -", __func__);
    return result;
}

// Every record again, in ascending client type order; each accepted registration records
// itself with the new service's handle. Only the first registration may connect. A type that
// failed because the new service died in turn is kept for the recovery that death starts.
bool DruvoClient::ReplayNoLock(const DruvoClientParams& records) {
    for (const auto& [clientType, entry] : records) {
        int32_t result = VokDruvoRegisterClientNoLock<vok::From::Replay>(
                DruvoClientCallback(entry.callback), clientType);
        // Not back in time. Trying the others now would only repeat the look-ups per record.
        if (druvoWrapper == nullptr) return false;
        if (DruvoPath::LostToADeathNoLock(result)) druvoClientParams.emplace(clientType, entry);
    }
    return true;
}

}  // namespace

extern "C" {

void VokDruvoGetCapabilities(std::vector<int32_t>& out) {
    if (vok::RefuseReentry(druvoLock, kDruvoLogTag, __func__)) return;
    vok::MutexGuard guard(druvoLock);
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", __func__);
    if (DruvoPath::ObtainNoLock() == nullptr) return;
    out = druvoCapabilities;
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s -", __func__);
}

int32_t VokDruvoRegisterClient(DruvoClientCallback callback, uint32_t clientType) {
    if (vok::RefuseReentry(druvoLock, kDruvoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(druvoLock);
    return VokDruvoRegisterClientNoLock(std::move(callback), clientType);
}

int32_t VokDruvoUnregisterClient(uint32_t clientType) {
    if (vok::RefuseReentry(druvoLock, kDruvoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(druvoLock);
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", __func__);
    IDruvoHalWrapper* wrapper = DruvoPath::ObtainNoLock();
    if (wrapper == nullptr) return kVokDruvoRefused;
    auto entry = druvoClientParams.find(clientType);
    if (entry == druvoClientParams.end()) {
        __android_log_print(ANDROID_LOG_WARN, kDruvoLogTag, "client type: %d not registed",
                            static_cast<int32_t>(clientType));
        return kVokDruvoRefused;
    }
    int32_t result = wrapper->UnregisterClient(entry->second.handle);
    if (result == 0) {
        druvoClientParams.erase(entry);
        LogRegistryNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s -", __func__);
    return result;
}

int32_t VokSendCommonData(int32_t firstValue, int32_t secondValue) {
    if (vok::RefuseReentry(druvoLock, kDruvoLogTag, __func__)) return kVokReentered;
    vok::MutexGuard guard(druvoLock);
    IDruvoHalWrapper* wrapper = DruvoPath::ObtainNoLock();
    if (wrapper == nullptr) return kVokDruvoRefused;
    return wrapper->SendCommonData(firstValue, secondValue);
}

}  // extern "C"
