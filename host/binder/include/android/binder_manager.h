// Host stand-in for the NDK's service manager API.
#pragma once

#include <android/binder_ibinder.h>
#include <android/versioning.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance);
AIBinder* AServiceManager_checkService(const char* instance);
AIBinder* AServiceManager_getService(const char* instance);
AIBinder* AServiceManager_waitForService(const char* instance);
bool AServiceManager_isDeclared(const char* instance);

// Called on a binder thread of the registering process each time instance is registered, and
// once soon after the registration if it already is. The callee owns a strong reference on
// registered. A lock is held during the call, so that deleting the registration waits for it.
typedef void (*AServiceManager_onRegister)(const char* instance, AIBinder* registered,
                                           void* cookie);
struct AServiceManager_NotificationRegistration;
typedef struct AServiceManager_NotificationRegistration AServiceManager_NotificationRegistration;
// Null if instance or onRegister is null.
AServiceManager_NotificationRegistration* AServiceManager_registerForServiceNotifications(
        const char* instance, AServiceManager_onRegister onRegister, void* cookie);
// Blocks until a call in progress has returned; no call comes after it.
void AServiceManager_NotificationRegistration_delete(
        AServiceManager_NotificationRegistration* registration);

__END_DECLS
