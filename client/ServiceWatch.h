// A client's request to be told when its service instance is registered again, so that records
// kept by a recovery that could not reconnect come back without any call from the process.
#pragma once

#include <android/binder_manager.h>

#include <atomic>
#include <string>

#include "ServiceInstance.h"

namespace vok {

// Made at most once and kept until unload: deleting it from an entry point, under the client's
// lock, could wait for ever on a notification that waits for that lock. Its destructor, which
// runs before the rest of the client's state goes, waits for a notification in progress, and
// none comes after it.
class ServiceWatch {
  public:
    ServiceWatch() = default;
    ~ServiceWatch() { AServiceManager_NotificationRegistration_delete(mRegistration.load()); }
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

    // Called with the client's lock held. The notification takes that lock itself.
    void Arm(const std::string& instance, AServiceManager_onRegister onRegister) {
        if (mRegistration.load() != nullptr) return;
        mRegistration.store(AServiceManager_registerForServiceNotifications(instance.c_str(),
                                                                            onRegister, nullptr));
    }

  private:
    std::atomic<AServiceManager_NotificationRegistration*> mRegistration{nullptr};
};

}  // namespace vok
