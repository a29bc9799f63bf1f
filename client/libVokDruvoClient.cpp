// The camera always-on client: its four entry points, the capability cache, the record of
// registered client types and the recovery after the service's death. Everything but the start
// of ServiceDiedNotify runs with druvoLock held.
#include <VokClient.h>
#include <android/log.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AidlDruvoHalWrapper.h"
#include "DeathGate.h"
#include "InitOrder.h"
#include "Reentry.h"
#include "ServiceWatch.h"
#include "VokMutex.h"

namespace {

// One registration the service accepted: what the recovery needs to register it again.
struct DruvoClientParam {
    DruvoClientCallback callback;
    uint64_t handle = 0;
};

using DruvoClientParams = std::map<uint32_t, DruvoClientParam>;

extern vok::Mutex druvoLock;

// Constructed in this order at load and destroyed in reverse at unload, so the wrapper goes last
// and its destruction (which unlinks the death notification) takes no lock.
VOK_INIT_DRUVO std::unique_ptr<IDruvoHalWrapper> druvoWrapper VOK_GUARDED_BY(druvoLock);
VOK_INIT_DRUVO vok::Mutex druvoLock;
VOK_INIT_DRUVO DruvoClientParams druvoClientParams VOK_GUARDED_BY(druvoLock);
// One capability list per connected wrapper, never emptied.
VOK_INIT_DRUVO std::vector<int32_t> druvoCapabilities VOK_GUARDED_BY(druvoLock);
// After everything its notification touches, so that it goes before them at unload.
VOK_INIT_DRUVO vok::ServiceWatch druvoWatch{kDruvoLogTag,
                                            "druvo registerForServiceNotifications failed !"};
// Constant-initialised, never destroyed: a death delivered while the library unloads finds it.
vok::DeathGate druvoDeathGate;
// Last, so that it goes first at unload: from then on a death starts no recovery.
VOK_INIT_DRUVO vok::DeathGate::Closer druvoDeathGateCloser{druvoDeathGate};

void ServiceDiedNotify() VOK_EXCLUDES(druvoLock);
void ServiceRegisteredNotify(const char* instance, AIBinder* registered, void* cookie)
        VOK_EXCLUDES(druvoLock);
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(druvoLock);

// A service reports a few types, so a search of the cache answers at once.
bool SupportedNoLock(int32_t clientType) VOK_REQUIRES(druvoLock) {
    return std::find(druvoCapabilities.begin(), druvoCapabilities.end(), clientType) !=
           druvoCapabilities.end();
}

bool GetDruvoService() VOK_REQUIRES(druvoLock) {
    if (druvoWrapper != nullptr) return true;
    auto wrapper = std::make_unique<AidlDruvoHalWrapper>();
    if (!wrapper->Connect(ServiceDiedNotify)) {
        __android_log_print(ANDROID_LOG_ERROR, kDruvoLogTag, "druvo getService failed !");
        return false;
    }
    druvoWrapper = std::move(wrapper);
    druvoWrapper->GetCapabilities(druvoCapabilities);
    // Records kept by a recovery that could not reconnect: this service has none of them yet.
    if (!druvoClientParams.empty()) RecoverNoLock(false);
    return true;
}

void LogRegistryNoLock() VOK_REQUIRES(druvoLock) {
    for (const auto& [clientType, entry] : druvoClientParams) {
        // Only the handle's low 32 bits fit the line.
        __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "client remain type: %d handle: %d",
                            static_cast<int32_t>(clientType),
                            static_cast<int32_t>(static_cast<uint32_t>(entry.handle)));
    }
}

int32_t VokDruvoRegisterClientNoLock(DruvoClientCallback&& callback, uint32_t clientType)
        VOK_REQUIRES(druvoLock) {
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", __func__);
    if (!GetDruvoService()) return kVokDruvoRefused;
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
    int32_t result = druvoWrapper->RegisterClient(callback, clientType, &handle);
    if (result == 0) {
        druvoClientParams.emplace_hint(next, clientType,
                                       DruvoClientParam{std::move(callback), handle});
        LogRegistryNoLock();
    }
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s -", __func__);
    return result;
}

// Registers every record again, in ascending client type order; each accepted registration
// records itself with the new service's handle. Only the first registration may connect: if
// that fails, or a registration fails because the new service died in turn, the records stay
// for the next connection or the next recovery.
void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(druvoLock) {
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", "VokDruvoCmdRecover");
    // From inside its own death notification: the destructor unlinks and deletes the recipient.
    if (discardWrapper) druvoWrapper.reset();
    // Moved out, not copied: every record is registered again from here.
    DruvoClientParams snapshot = std::move(druvoClientParams);
    druvoClientParams.clear();
    for (const auto& [clientType, entry] : snapshot) {
        int32_t result =
                VokDruvoRegisterClientNoLock(DruvoClientCallback(entry.callback), clientType);
        if (druvoWrapper == nullptr) {
            // Not back in time. Trying the others now would only repeat the look-ups per record.
            // A process that only listens makes no later call: the registration replays them.
            druvoClientParams = snapshot;
            druvoWatch.Arm(
                    vok::InstanceOf<aidl::vendor::zantu::hardware::camera::druvo::IDRUVOService>(),
                    ServiceRegisteredNotify);
            break;
        }
        if (result != 0 && !druvoWrapper->IsServiceAlive()) {
            druvoClientParams.emplace(clientType, entry);
        }
    }
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s -", "VokDruvoCmdRecover");
}

// The death callback of every camera always-on wrapper, on the binder thread that delivers the
// death.
void ServiceDiedNotify() VOK_EXCLUDES(druvoLock) {
    // Once the library unloads, the lock and the records are going: no recovery starts.
    vok::DeathGate::Pass pass(druvoDeathGate);
    if (!pass) return;
    __android_log_print(ANDROID_LOG_ERROR, kDruvoLogTag, "druvo Service died, start recover !");
    vok::MutexGuard guard(druvoLock);
    RecoverNoLock(true);
}

// On a binder thread, each time the camera always-on instance is registered once records wait
// for it.
void ServiceRegisteredNotify(const char* /*instance*/, AIBinder* registered, void* /*cookie*/)
        VOK_EXCLUDES(druvoLock) {
    // Ours to release; the recovery looks the service up like any connection.
    ndk::SpAIBinder owned(registered);
    vok::MutexGuard guard(druvoLock);
    // A call may have reconnected and replayed already.
    if (druvoWrapper != nullptr || druvoClientParams.empty()) return;
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag,
                        "druvo Service registered, start recover !");
    RecoverNoLock(false);
}

}  // namespace

extern "C" {

void VokDruvoGetCapabilities(std::vector<int32_t>& out) {
    if (vok::RefuseReentry(druvoLock, kDruvoLogTag, __func__)) return;
    vok::MutexGuard guard(druvoLock);
    __android_log_print(ANDROID_LOG_INFO, kDruvoLogTag, "%s +", __func__);
    if (!GetDruvoService()) return;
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
    if (!GetDruvoService()) return kVokDruvoRefused;
    auto entry = druvoClientParams.find(clientType);
    if (entry == druvoClientParams.end()) {
        __android_log_print(ANDROID_LOG_WARN, kDruvoLogTag, "client type: %d not registed",
                            static_cast<int32_t>(clientType));
        return kVokDruvoRefused;
    }
    int32_t result = druvoWrapper->UnregisterClient(entry->second.handle);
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
    if (!GetDruvoService()) return kVokDruvoRefused;
    return druvoWrapper->SendCommonData(firstValue, secondValue);
}

}  // extern "C"
