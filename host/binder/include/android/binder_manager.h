// Host stand-in for the NDK's service manager API.
#pragma once

#include <android/binder_ibinder.h>
#include <android/versioning.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

__attribute__((warn_unused_result)) binder_exception_t AServiceManager_addService(
        AIBinder* binder, const char* instance) __INTRODUCED_IN(29);
__attribute__((warn_unused_result)) AIBinder* AServiceManager_checkService(const char* instance)
        __INTRODUCED_IN(29);
__attribute__((warn_unused_result)) AIBinder* AServiceManager_getService(const char* instance)
        __INTRODUCED_IN(29);
__attribute__((warn_unused_result)) AIBinder* AServiceManager_waitForService(const char* instance)
        __INTRODUCED_IN(31);
bool AServiceManager_isDeclared(const char* instance) __INTRODUCED_IN(31);

// Called on a binder thread of the registering process each time instance is registered, and
// once soon after the registration if it already is, one call at a time and in order. The callee
// owns a strong reference on registered. The registration's lock is held during the call, so
// that deleting the registration waits for it: do not delete it from the callback.
typedef void (*AServiceManager_onRegister)(const char* instance, AIBinder* registered,
                                           void* cookie);
struct AServiceManager_NotificationRegistration;
typedef struct AServiceManager_NotificationRegistration AServiceManager_NotificationRegistration;
// Aborts on a null instance or callback. The instance pointer is kept, not copied: it is compared
// with the registered name at every call and handed to onRegister, so it must outlive the
// registration. Null when the service manager refuses (an invalid name, or SELinux).
__attribute__((warn_unused_result)) AServiceManager_NotificationRegistration*
AServiceManager_registerForServiceNotifications(const char* instance,
                                                AServiceManager_onRegister onRegister, void* cookie)
        __INTRODUCED_IN(34);
// Aborts on null. Blocks until a call in progress has returned; no call comes after it.
void AServiceManager_NotificationRegistration_delete(
        AServiceManager_NotificationRegistration* registration) __INTRODUCED_IN(34);

__END_DECLS
