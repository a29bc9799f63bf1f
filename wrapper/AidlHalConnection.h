// The connection lifecycle that the wrappers of the watched services share: a declared-instance
// test, a fixed number of non-waiting look-ups half a second apart, one death link whose cookie
// (a DeathLink) carries the client's handler and the wrapper's address, and the hand-over of the
// death to the client. A wrapper is connected at most once; after a death the client builds a
// new one.
#pragma once

#include <VokClient.h>
#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/log.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "DeathLink.h"
#include "HalDiedCallback.h"
#include "ServiceInstance.h"

namespace vok {

// Interface is the abstract wrapper, which declares RetryConnect and Connect in its own slot
// order; Aidl is the imported interface; Traits gives kTag, kNotDeclaredLine, kLinkLine,
// kDiedLine and kLookups of the service.
template <typename Interface, typename Aidl, typename Traits>
class VOK_API AidlHalConnection : public Interface {
  public:
    // The recipient is created here and never replaced; nothing connects yet. Binder tells it when
    // each link is over, which frees that link's cookie.
    AidlHalConnection() : deathRecipient(AIBinder_DeathRecipient_new(ServiceDied)) {
        AIBinder_DeathRecipient_setOnUnlinked(deathRecipient.get(), DeathLink::OnUnlinked);
    }
    // Unlinks unless the service is dead, releases the proxy, deletes the recipient. Never calls
    // diedCallback.
    ~AidlHalConnection() override;
    AidlHalConnection(const AidlHalConnection&) = delete;
    AidlHalConnection& operator=(const AidlHalConnection&) = delete;

    bool RetryConnect(std::string instance) override;
    bool Connect(HalDiedCallback callback) override;
    // Notification function of deathRecipient; cookie is the DeathLink of the wrapper that linked.
    static void ServiceDied(void* cookie);

  protected:
    // False once binder knows the service is dead; for the interfaces' liveness slot.
    bool ServiceAlive() const;

    HalDiedCallback diedCallback = nullptr;
    std::shared_ptr<Aidl> service;
    ndk::ScopedAIBinder_DeathRecipient deathRecipient;
    // The cookie of the link made with deathRecipient, once made; binder frees it. It names the
    // link to the unlink and is never read here; null while no link was made.
    void* deathCookie = nullptr;
};

template <typename Interface, typename Aidl, typename Traits>
AidlHalConnection<Interface, Aidl, Traits>::~AidlHalConnection() {
    // Only a link that was made is unlinked. Once the service is dead the unlink can only fail,
    // and the platform logs an error for it: the recipient's deletion below ends the link.
    if (service != nullptr && deathRecipient.get() != nullptr && deathCookie != nullptr) {
        ndk::SpAIBinder binder = service->asBinder();
        if (AIBinder_isAlive(binder.get())) {
            (void)AIBinder_unlinkToDeath(binder.get(), deathRecipient.get(), deathCookie);
        }
    }
    service.reset();
    // May run inside this recipient's own notification; the platform allows that. A death
    // already under way may still be delivered after this: it reads only its cookie.
    deathRecipient.set(nullptr);
}

template <typename Interface, typename Aidl, typename Traits>
bool AidlHalConnection<Interface, Aidl, Traits>::RetryConnect(std::string instance) {
    for (int remaining = Traits::kLookups - 1; remaining >= 0; --remaining) {
        // Empty for a binder of another interface, which counts as absent. The proxy holds its
        // own reference; the look-up's goes at the end of the statement.
        service = Aidl::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(instance.c_str())));
        if (service != nullptr) {
            ndk::SpAIBinder binder = service->asBinder();
            auto* cookie = new DeathLink(diedCallback, this, binder);
            // Binder owns the cookie from here, also that of a refused link.
            binder_status_t linked =
                    AIBinder_linkToDeath(binder.get(), deathRecipient.get(), cookie);
            if (linked == STATUS_OK) deathCookie = cookie;
            __android_log_print(ANDROID_LOG_INFO, Traits::kTag, Traits::kLinkLine,
                                linked == STATUS_OK ? 0 : 1);
            // Any other refusal still counts as connected. A dead object means this process was
            // already told of that death (through a proxy another holder keeps) while the
            // service manager still hands it out: no notification would ever come for this
            // wrapper, so it is a failed look-up.
            if (linked != STATUS_DEAD_OBJECT) return true;
            service.reset();
        }
        __android_log_print(ANDROID_LOG_INFO, Traits::kTag, "remain rery getService count: %d",
                            remaining);
        // After the last failed look-up too, so giving up always costs kLookups pauses.
        usleep(500000);
    }
    return false;
}

template <typename Interface, typename Aidl, typename Traits>
bool AidlHalConnection<Interface, Aidl, Traits>::Connect(HalDiedCallback callback) {
    if (service != nullptr) return true;
    // Stored before any link exists, so the death handler reads it without a lock.
    diedCallback = callback;
    std::string instance = InstanceOf<Aidl>();
    if (!AServiceManager_isDeclared(instance.c_str())) {
        __android_log_print(ANDROID_LOG_ERROR, Traits::kTag, "%s", Traits::kNotDeclaredLine);
        return false;
    }
    return this->RetryConnect(instance);
}

template <typename Interface, typename Aidl, typename Traits>
void AidlHalConnection<Interface, Aidl, Traits>::ServiceDied(void* cookie) {
    if (cookie == nullptr) return;
    // Only the cookie is read: the wrapper may already be gone.
    const auto* link = static_cast<const DeathLink*>(cookie);
    __android_log_print(ANDROID_LOG_ERROR, Traits::kTag, Traits::kDiedLine, link->Wrapper());
    HalDiedCallback callback = link->Callback();
    // The very last action: the client destroys this wrapper from inside the callback.
    if (callback != nullptr) callback();
}

template <typename Interface, typename Aidl, typename Traits>
bool AidlHalConnection<Interface, Aidl, Traits>::ServiceAlive() const {
    if (service == nullptr) return false;
    ndk::SpAIBinder binder = service->asBinder();
    return AIBinder_isAlive(binder.get());
}

}  // namespace vok
