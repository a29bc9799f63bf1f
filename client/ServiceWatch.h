// A client's request to be told when its service instance is registered again, so that records
// kept by a recovery that could not reconnect come back without any call from the process.
#pragma once

#include <android/binder_manager.h>
#include <android/log.h>

#include <atomic>
#include <string>
#include <utility>

#include "ClientLines.h"

namespace vok {

// Made at most once and ended at unload (WatchedClient's Unload), before the rest of the client's
// state goes.
//
// The notification runs with the registration's own lock held, against a concurrent delete, and
// the platform asks for no synchronous binder calls there; the replay it starts makes them. That
// cannot deadlock here: the registration is deleted only by End, at unload, never from a binder
// callback and never with a lock that the notification needs (End holds none, and the
// notification takes only the client's lock). So the delete only waits for the replay to end,
// and the replay's calls wait for nothing the delete holds.
class ServiceWatch {
  public:
    // The platform keeps the instance's pointer and reads it at every notification, so the name
    // lives here, unchanged, for as long as the registration does.
    ServiceWatch(const ClientLines& lines, std::string instance)
        : lines(lines), instanceName(std::move(instance)) {}
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

    // Called with the client's lock held, after each recovery that could not reconnect; a request
    // that was refused is made again. The notification takes that lock itself.
    void Arm(AServiceManager_onRegister onRegister) {
        if (registered.load() != nullptr) return;
        AServiceManager_NotificationRegistration* registration =
                AServiceManager_registerForServiceNotifications(instanceName.c_str(), onRegister,
                                                                nullptr);
        if (registration == nullptr) {
            __android_log_print(ANDROID_LOG_ERROR, lines.tag, "%s", lines.refused);
            return;
        }
        registered.store(registration);
    }

    // Deletes the registration, if one was made: this waits for a notification in progress, and
    // none comes after it. A recovery that notification runs finds the registration still there
    // and makes no other.
    void End() {
        AServiceManager_NotificationRegistration* registration = registered.load();
        if (registration != nullptr) AServiceManager_NotificationRegistration_delete(registration);
    }

  private:
    const ClientLines& lines;
    const std::string instanceName;
    std::atomic<AServiceManager_NotificationRegistration*> registered{nullptr};
};

}  // namespace vok
