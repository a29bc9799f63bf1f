// Where a device ends the process (a CHECK or LOG_ALWAYS_FATAL in libbinder_ndk), the host ends
// it too, naming the call and the rule. One death test per rule.
#include <android/binder_manager.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <functional>
#include <memory>
#include <string>

#include "test_service.h"

namespace binder_test {
namespace {

void ignoreRegistration(const char*, AIBinder* registered, void*) {
    AIBinder_decStrong(registered);
}

// Registers with a string that is overwritten before the service appears: the kept pointer no
// longer names the instance when the notification compares it.
void instanceChangedBeforeANotification() {
    static std::string instance;
    instance = kAoInstance;
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(instance.c_str(), ignoreRegistration,
                                                            nullptr);
    instance[0] = 'X';
    RunningService running = startService();
    host::binder::waitUntilIdle();
    AServiceManager_NotificationRegistration_delete(registration);
}

void ignoreDeath(void*) {}

// The same recipient linked again from inside an onUnlinked that an unlink runs with its lock.
AIBinder_DeathRecipient* gRelinking = nullptr;
AIBinder* gRelinkTarget = nullptr;
void relinkFromInside(void* cookie) {
    (void)AIBinder_linkToDeath(gRelinkTarget, gRelinking, cookie);
}
void linkFromInsideOnUnlinked() {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    gRelinking = AIBinder_DeathRecipient_new(ignoreDeath);
    gRelinkTarget = binder.get();
    AIBinder_DeathRecipient_setOnUnlinked(gRelinking, relinkFromInside);
    int cookie = 0;
    (void)AIBinder_linkToDeath(binder.get(), gRelinking, &cookie);
    (void)AIBinder_unlinkToDeath(binder.get(), gRelinking, &cookie);
}

void linkWithADeletedRecipient() {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    AIBinder_DeathRecipient* recipient = AIBinder_DeathRecipient_new(ignoreDeath);
    AIBinder_DeathRecipient_delete(recipient);
    (void)AIBinder_linkToDeath(binder.get(), recipient, nullptr);
}

// One release more than the references held, while a weak reference keeps the object's memory.
void releaseTooOften() {
    auto listener = ndk::SharedRefBase::make<TestListener>();
    ndk::SpAIBinder binder = listener->asBinder();
    ndk::ScopedAIBinder_Weak weak(AIBinder_Weak_new(binder.get()));
    AIBinder* raw = binder.get();
    binder = ndk::SpAIBinder();
    listener.reset();
    AIBinder_decStrong(raw);
}

struct AbortCase {
    const char* name;
    std::function<void()> call;
    // What standard error must show: the call, then the rule.
    const char* message;
};

class DeviceAbortTest : public BinderWorldTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(DeviceAbortTest, EndsTheProcessNamingTheCallAndTheRule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().call(), GetParam().message);
}

const AbortCase kAbortCases[] = {
        {"NotificationForNullInstance",
         [] {
             [[maybe_unused]] auto* refused = AServiceManager_registerForServiceNotifications(
                     nullptr, ignoreRegistration, nullptr);
         },
         "AServiceManager_registerForServiceNotifications: instance is null"},
        {"NotificationWithoutCallback",
         [] {
             [[maybe_unused]] auto* refused = AServiceManager_registerForServiceNotifications(
                     kAoInstance.c_str(), nullptr, nullptr);
         },
         "AServiceManager_registerForServiceNotifications: onRegister is null"},
        {"NotificationInstanceChanged", instanceChangedBeforeANotification,
         "AServiceManager_registerForServiceNotifications: the instance string the caller "
         "passed changed"},
        {"DeleteNullRegistration", [] { AServiceManager_NotificationRegistration_delete(nullptr); },
         "AServiceManager_NotificationRegistration_delete: notification is null"},
        {"DescriptorOfNullClass", [] { (void)AIBinder_Class_getDescriptor(nullptr); },
         "AIBinder_Class_getDescriptor: getDescriptor requires non-null clazz"},
        {"ReleasedTooOften", releaseTooOften,
         "AIBinder_decStrong: decStrong.. called on an object with no strong references"},
        {"LinkWithADeletedRecipient", linkWithADeletedRecipient,
         "AIBinder_linkToDeath: the death recipient was already deleted"},
        {"LinkFromInsideOnUnlinked", linkFromInsideOnUnlinked,
         "AIBinder_linkToDeath: called from inside an onUnlinked of the same recipient"},
};

INSTANTIATE_TEST_SUITE_P(Binder, DeviceAbortTest, ::testing::ValuesIn(kAbortCases),
                         [](const ::testing::TestParamInfo<AbortCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace binder_test
