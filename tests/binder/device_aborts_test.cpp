// Where a device ends the process (a CHECK or LOG_ALWAYS_FATAL in libbinder_ndk, a null pointer
// it dereferences, a write out of bounds), the host ends it too, naming the call and the rule.
// One death test per rule.
#include <android/binder_interface_utils.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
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

// Eight zero bytes (two int32 values, one int64, an OK status header), positioned at the start.
ndk::ScopedAParcel zeroWords() {
    ndk::ScopedAParcel parcel(AParcel_create());
    (void)AParcel_writeInt32(parcel.get(), 0);
    (void)AParcel_writeInt32(parcel.get(), 0);
    (void)AParcel_setDataPosition(parcel.get(), 0);
    return parcel;
}

// Reads a value into a null pointer while there is one to read.
template <typename T>
void readIntoNull(binder_status_t (*read)(const AParcel*, T*)) {
    ndk::ScopedAParcel parcel = zeroWords();
    (void)read(parcel.get(), nullptr);
}

class Plain : public ndk::SharedRefBase {};

// An object whose destructor changes the pointer of the SpAIBinder that is dropping it.
void changeTheHolderWhileItDrops() {
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "test.IMeddler", [](void* args) { return args; },
            [](void* holder) { *static_cast<ndk::SpAIBinder*>(holder)->getR() = nullptr; },
            [](AIBinder*, transaction_code_t, const AParcel*, AParcel*) -> binder_status_t {
                return STATUS_OK;
            });
    ndk::SpAIBinder holder;
    holder.set(AIBinder_new(clazz, &holder));
    holder.set(nullptr);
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
        // ---- Statuses: the message is copied with its length taken, the getters dereference.
        {"ExceptionWithNullMessage",
         [] { AStatus_delete(AStatus_fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, nullptr)); },
         "AStatus_fromExceptionCodeWithMessage: message is null"},
        {"ServiceSpecificErrorWithNullMessage",
         [] { AStatus_delete(AStatus_fromServiceSpecificErrorWithMessage(1, nullptr)); },
         "AStatus_fromServiceSpecificErrorWithMessage: message is null"},
        {"IsOkOfNull", [] { (void)AStatus_isOk(nullptr); }, "AStatus_isOk: status is null"},
        {"ExceptionCodeOfNull", [] { (void)AStatus_getExceptionCode(nullptr); },
         "AStatus_getExceptionCode: status is null"},
        {"ServiceSpecificErrorOfNull", [] { (void)AStatus_getServiceSpecificError(nullptr); },
         "AStatus_getServiceSpecificError: status is null"},
        {"StatusOfNull", [] { (void)AStatus_getStatus(nullptr); },
         "AStatus_getStatus: status is null"},
        {"MessageOfNull", [] { (void)AStatus_getMessage(nullptr); },
         "AStatus_getMessage: status is null"},
        {"DescriptionOfNull", [] { AStatus_deleteDescription(AStatus_getDescription(nullptr)); },
         "AStatus_getDescription: status is null"},
        {"WriteMissingStatusHeader",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_writeStatusHeader(parcel.get(), nullptr);
         },
         "AParcel_writeStatusHeader: status is null"},
        // The header's ScopedAStatus hands a missing status to the C getter.
        {"GetterOfMissingScopedStatus", [] { (void)ndk::ScopedAStatus().getStatus(); },
         "AStatus_getStatus: status is null"},
        // ---- The ndk:: header library's asserts.
        {"SharedRefBaseNeverReferenced", [] { Plain unowned; },
         "ndk::SharedRefBase::~SharedRefBase: no ref created during lifetime"},
        {"SharedRefBaseDestroyedWhileOwned",
         [] {
             std::shared_ptr<Plain> owned = ndk::SharedRefBase::make<Plain>();
             delete owned.get();
         },
         "ndk::SharedRefBase::~SharedRefBase: destructed but still able to lock weak_ptr"},
        {"SpAIBinderChangedWhileDropped", changeTheHolderWhileItDrops,
         "ndk::SpAIBinder::set: Race detected"},
        // ---- Parcels: what is read is stored through the caller's pointer.
        {"ReadInt32IntoNull", [] { readIntoNull(AParcel_readInt32); },
         "AParcel_readInt32: the value pointer is null"},
        {"ReadUint32IntoNull", [] { readIntoNull(AParcel_readUint32); },
         "AParcel_readUint32: the value pointer is null"},
        {"ReadInt64IntoNull", [] { readIntoNull(AParcel_readInt64); },
         "AParcel_readInt64: the value pointer is null"},
        {"ReadUint64IntoNull", [] { readIntoNull(AParcel_readUint64); },
         "AParcel_readUint64: the value pointer is null"},
        {"ReadFloatIntoNull", [] { readIntoNull(AParcel_readFloat); },
         "AParcel_readFloat: the value pointer is null"},
        {"ReadDoubleIntoNull", [] { readIntoNull(AParcel_readDouble); },
         "AParcel_readDouble: the value pointer is null"},
        // bool, char and byte are stored even when nothing is there.
        {"ReadBoolIntoNull",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_readBool(parcel.get(), nullptr);
         },
         "AParcel_readBool: the value pointer is null"},
        {"ReadCharIntoNull",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_readChar(parcel.get(), nullptr);
         },
         "AParcel_readChar: the value pointer is null"},
        {"ReadByteIntoNull",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_readByte(parcel.get(), nullptr);
         },
         "AParcel_readByte: the value pointer is null"},
        {"ReadBinderIntoNull",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_writeStrongBinder(parcel.get(), nullptr);
             (void)AParcel_setDataPosition(parcel.get(), 0);
             (void)AParcel_readStrongBinder(parcel.get(), nullptr);
         },
         "AParcel_readStrongBinder: binder is null"},
        {"ReadStatusHeaderIntoNull",
         [] {
             ndk::ScopedAParcel parcel = zeroWords();
             (void)AParcel_readStatusHeader(parcel.get(), nullptr);
         },
         "AParcel_readStatusHeader: status is null"},
        // Android 14's libbinder grows a parcel from its size, not from its position.
        {"WritePastTheEnd",
         [] {
             ndk::ScopedAParcel parcel(AParcel_create());
             (void)AParcel_setDataPosition(parcel.get(), 8);
             (void)AParcel_writeInt32(parcel.get(), 1);
         },
         "AParcel_writeInt32: the write starts past the end of the parcel's data"},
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
