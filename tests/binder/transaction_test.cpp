// AIBinder_prepareTransaction and AIBinder_transact keep the device's contract: what a request
// must be, what *out holds afterwards, the interface token the receiver checks, the pruned
// status, and who the receiver sees as its caller.
#include <android/binder_ibinder.h>
#include <android/binder_ibinder_platform.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <mutex>
#include <string>

#include "test_service.h"

namespace binder_test {
namespace {

// Code kAnswer returns the status it is sent; every code records what the object saw.
constexpr transaction_code_t kRecord = 1;
constexpr transaction_code_t kAnswer = 2;
constexpr const char* kDescriptor = "test.IRecorder";
constexpr const char* kInstance = "test.IRecorder/default";
// The interface token of kDescriptor: three words, then 14 UTF-16 units, a 0 unit, padded.
constexpr int32_t kTokenBytes = 12 + 4 + 32;

struct Seen {
    std::mutex mutex;
    int calls = 0;
    pid_t callingPid = -1;
    int32_t positionAtEntry = -1;
    int32_t firstValue = 0;
};
Seen gSeen;

binder_status_t recorderTransact(AIBinder*, transaction_code_t code, const AParcel* in,
                                 AParcel* out) {
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    ++gSeen.calls;
    gSeen.callingPid = AIBinder_getCallingPid();
    gSeen.positionAtEntry = AParcel_getDataPosition(in);
    gSeen.firstValue = 0;
    (void)AParcel_readInt32(in, &gSeen.firstValue);
    if (code == kAnswer) return gSeen.firstValue;
    return AParcel_writeInt32(out, 42);
}

const AIBinder_Class* recorderClass() {
    static AIBinder_Class* clazz = AIBinder_Class_define(
            kDescriptor, [](void* args) { return args; }, [](void*) {}, recorderTransact);
    return clazz;
}

class TransactionTest : public BinderWorldTest {
  protected:
    void SetUp() override {
        BinderWorldTest::SetUp();
        std::lock_guard<std::mutex> lock(gSeen.mutex);
        gSeen.calls = 0;
        gSeen.callingPid = -1;
    }

    // The object in a process of its own and the host's proxy of it, or (local) in the host.
    static ndk::SpAIBinder start(bool local) {
        if (local) return ndk::SpAIBinder(AIBinder_new(recorderClass(), nullptr));
        auto process = host::binder::createProcess("recorder");
        host::binder::runInProcess(process, [] {
            ndk::SpAIBinder object(AIBinder_new(recorderClass(), nullptr));
            EXPECT_EQ(AServiceManager_addService(object.get(), kInstance), EX_NONE);
        });
        ndk::SpAIBinder proxy(AServiceManager_checkService(kInstance));
        EXPECT_TRUE(AIBinder_associateClass(proxy.get(), recorderClass()));
        return proxy;
    }

    static binder_status_t send(AIBinder* binder, transaction_code_t code, int32_t value,
                                binder_flags_t flags, ndk::ScopedAParcel* reply) {
        AParcel* in = nullptr;
        binder_status_t status = AIBinder_prepareTransaction(binder, &in);
        if (status != STATUS_OK) return status;
        (void)AParcel_writeInt32(in, value);
        AParcel* out = nullptr;
        status = AIBinder_transact(binder, code, &in, &out, flags);
        EXPECT_EQ(in, nullptr);
        reply->set(out);
        host::binder::waitUntilIdle();
        return status;
    }

    static int calls() {
        std::lock_guard<std::mutex> lock(gSeen.mutex);
        return gSeen.calls;
    }
};

// A stand-in for a parcel pointer that must not be touched.
AParcel* const kUntouched = reinterpret_cast<AParcel*>(0x10);

// Refused before anything is sent: the request is deleted, *out keeps what it held.
TEST_F(TransactionTest, RequestsAreCheckedBeforeTheCall) {
    ndk::SpAIBinder binder = start(false);
    ndk::SpAIBinder other = start(true);
    struct Case {
        const char* name;
        transaction_code_t code;
        binder_flags_t flags;
        bool foreignParcel;  // prepared for another binder
        binder_status_t status;
    };
    const Case cases[] = {
            {"code 0", 0, 0, false, STATUS_UNKNOWN_TRANSACTION},
            {"code past the user range", LAST_CALL_TRANSACTION + 1, 0, false,
             STATUS_UNKNOWN_TRANSACTION},
            {"unknown flag", kRecord, 0x02, false, STATUS_BAD_VALUE},
            {"parcel of another binder", kRecord, 0, true, STATUS_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AParcel* in = nullptr;
        ASSERT_EQ(AIBinder_prepareTransaction(c.foreignParcel ? other.get() : binder.get(), &in),
                  STATUS_OK);
        AParcel* out = kUntouched;
        EXPECT_EQ(AIBinder_transact(binder.get(), c.code, &in, &out, c.flags), c.status);
        EXPECT_EQ(in, nullptr);
        EXPECT_EQ(out, kUntouched);
    }
    // A parcel made by AParcel_create belongs to no binder.
    AParcel* in = AParcel_create();
    AParcel* out = kUntouched;
    EXPECT_EQ(AIBinder_transact(binder.get(), kRecord, &in, &out, 0), STATUS_BAD_VALUE);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(calls(), 0);
}

class TransactionPathTest : public TransactionTest, public ::testing::WithParamInterface<bool> {};

// *out: the reply on success (an empty parcel for a remote oneway call), null when the call
// failed; a status outside the NDK's list arrives as STATUS_UNKNOWN_ERROR.
TEST_P(TransactionPathTest, OutHoldsTheReplyOnlyOnSuccess) {
    const bool local = GetParam();
    ndk::SpAIBinder binder = start(local);
    ndk::ScopedAParcel reply;
    ASSERT_EQ(send(binder.get(), kRecord, 0, 0, &reply), STATUS_OK);
    int32_t answer = 0;
    ASSERT_NE(reply.get(), nullptr);
    EXPECT_EQ(AParcel_readInt32(reply.get(), &answer), STATUS_OK);
    EXPECT_EQ(answer, 42);

    EXPECT_EQ(send(binder.get(), kAnswer, STATUS_PERMISSION_DENIED, 0, &reply),
              STATUS_PERMISSION_DENIED);
    EXPECT_EQ(reply.get(), nullptr);
    EXPECT_EQ(send(binder.get(), kAnswer, -EIO, 0, &reply), STATUS_UNKNOWN_ERROR);
    EXPECT_EQ(reply.get(), nullptr);

    // Oneway, with the two flags a device accepts besides it.
    ASSERT_EQ(send(binder.get(), kRecord, 0, FLAG_ONEWAY | FLAG_CLEAR_BUF | 0x10000000, &reply),
              STATUS_OK);
    ASSERT_NE(reply.get(), nullptr);
    // In the same process the reply is what onTransact wrote, as libbinder hands it back.
    EXPECT_EQ(AParcel_getDataSize(reply.get()), local ? 4 : 0);
    EXPECT_EQ(calls(), 4);
}

// The object's class gets the request positioned after the interface token, whose absolute
// position counts; the token's header or descriptor differing is STATUS_BAD_TYPE, and no user
// code runs.
TEST_P(TransactionPathTest, TheReceiverChecksTheInterfaceToken) {
    ndk::SpAIBinder binder = start(GetParam());
    ndk::ScopedAParcel reply;
    ASSERT_EQ(send(binder.get(), kRecord, 7, 0, &reply), STATUS_OK);
    {
        std::lock_guard<std::mutex> lock(gSeen.mutex);
        EXPECT_EQ(gSeen.positionAtEntry, kTokenBytes);
        EXPECT_EQ(gSeen.firstValue, 7);
    }
    struct Case {
        const char* name;
        int32_t offset;  // of the word overwritten
        int32_t word;
    };
    const Case cases[] = {
            {"system header", 8, 0x53595354},
            {"other descriptor", 16, 0x00650054},  // "Te" instead of "te"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AParcel* in = nullptr;
        ASSERT_EQ(AIBinder_prepareTransaction(binder.get(), &in), STATUS_OK);
        ASSERT_EQ(AParcel_getDataSize(in), kTokenBytes);
        ASSERT_EQ(AParcel_setDataPosition(in, c.offset), STATUS_OK);
        ASSERT_EQ(AParcel_writeInt32(in, c.word), STATUS_OK);
        AParcel* out = kUntouched;
        EXPECT_EQ(AIBinder_transact(binder.get(), kRecord, &in, &out, 0), STATUS_BAD_TYPE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Binder, TransactionPathTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SameProcess" : "OtherProcess");
                         });

// The driver gives no sender for a oneway call: its receiver sees pid 0. A call within the
// process is a plain call and leaves the identity alone.
TEST_F(TransactionTest, AOnewayCallHasNoCallingPid) {
    const pid_t hostPid = host::binder::processPid(host::binder::hostProcess());
    EXPECT_EQ(AIBinder_getCallingPid(), hostPid);
    struct Case {
        const char* name;
        bool local;
        binder_flags_t flags;
        pid_t pid;
    };
    const Case cases[] = {
            {"two-way", false, 0, hostPid},
            {"oneway", false, FLAG_ONEWAY, 0},
            {"oneway in the process", true, FLAG_ONEWAY, hostPid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::SpAIBinder binder = start(c.local);
        ndk::ScopedAParcel reply;
        ASSERT_EQ(send(binder.get(), kRecord, 0, c.flags, &reply), STATUS_OK);
        std::lock_guard<std::mutex> lock(gSeen.mutex);
        EXPECT_EQ(gSeen.callingPid, c.pid);
    }
}

}  // namespace
}  // namespace binder_test
