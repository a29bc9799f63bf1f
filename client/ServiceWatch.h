// A client's request to be told when its service instance is registered again, so that records
// kept by a recovery that could not reconnect come back without any call from the process.
#pragma once

#include <android/binder_manager.h>
#include <android/log.h>

#include <atomic>
#include <string>
#include <utility>

namespace vok {

// Made at most once and kept until unload. Its destructor, which runs before the rest of the
// client's state goes, waits for a notification in progress, and none comes after it.
//
// The notification runs with the registration's own lock held, against a concurrent delete, and
// the platform asks for no synchronous binder calls there; the replay it starts makes them. That
// cannot deadlock here: the registration is deleted only by this destructor, at unload, never
// from a binder callback and never with a lock that the notification needs (the destructor holds
// none, and the notification takes only the client's lock). So the delete only waits for the
// replay to end, and the replay's calls wait for nothing the delete holds.
class ServiceWatch {
  public:
    // refusedLine: the client's ERROR line when the service manager refuses the request.
    ServiceWatch(const char* tag, const char* refusedLine) : tag(tag), refusedLine(refusedLine) {}
    ~ServiceWatch() {
        AServiceManager_NotificationRegistration* registration = registered.load();
        if (registration != nullptr) AServiceManager_NotificationRegistration_delete(registration);
    }
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

    // Called with the client's lock held, after each recovery that could not reconnect; a request
    // that was refused is made again. The notification takes that lock itself.
    void Arm(std::string instance, AServiceManager_onRegister onRegister) {
        if (registered.load() != nullptr) return;
        // The platform keeps this pointer and reads it at every notification, so the name lives
        // here, unchanged, for as long as the registration does.
        instanceName = std::move(instance);
        AServiceManager_NotificationRegistration* registration =
                AServiceManager_registerForServiceNotifications(instanceName.c_str(), onRegister,
                                                                nullptr);
        if (registration == nullptr) {
            __android_log_print(ANDROID_LOG_ERROR, tag, "%s", refusedLine);
            return;
        }
        registered.store(registration);
    }

  private:
    const char* const tag;
    const char* const refusedLine;
    std::string instanceName;
    std::atomic<AServiceManager_NotificationRegistration*> registered{nullptr};
};

}  // namespace vok
