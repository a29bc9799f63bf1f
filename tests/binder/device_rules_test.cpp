// Rules of a device's binder that the library meets: interface checks, liveness, nested calls,
// the thread pool, strings and the binder buffer.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

using host::binder::waitUntilIdle;

class DeviceRulesTest : public BinderWorldTest {};

// A raw object that hands out the binder it keeps, and answers code kBig with a large reply.
constexpr transaction_code_t kGive = 1;
constexpr transaction_code_t kBig = 2;
std::mutex gKeptMutex;
AIBinder* gKept = nullptr;

binder_status_t keeperTransact(AIBinder*, transaction_code_t code, const AParcel* in,
                               AParcel* out) {
    if (code == kGive) {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        return AParcel_writeStrongBinder(out, gKept);
    }
    if (code == kBig) {
        int32_t count = 0;
        AParcel_readInt32(in, &count);
        for (int32_t i = 0; i < count; ++i) AParcel_writeInt32(out, i);
    }
    return STATUS_OK;
}

const AIBinder_Class* keeperClass() {
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "test.IKeeper", [](void* args) { return args; }, [](void*) {}, keeperTransact);
    return clazz;
}

// A keeper object in a process of its own, and the host's proxy of it.
struct Keeper {
    host::binder::ProcessHandle process;
    ndk::SpAIBinder proxy;
};

Keeper startKeeper(uint32_t threads = 2) {
    Keeper keeper;
    keeper.process = host::binder::createProcess("keeper", threads);
    host::binder::runInProcess(keeper.process, [] {
        ndk::SpAIBinder object(AIBinder_new(keeperClass(), nullptr));
        EXPECT_EQ(AServiceManager_addService(object.get(), "test.IKeeper/default"), EX_NONE);
    });
    keeper.proxy.set(AServiceManager_checkService("test.IKeeper/default"));
    AIBinder_associateClass(keeper.proxy.get(), keeperClass());
    return keeper;
}

binder_status_t call(AIBinder* binder, transaction_code_t code, binder_flags_t flags,
                     const std::function<void(AParcel*)>& write, ndk::ScopedAParcel* reply) {
    AParcel* in = nullptr;
    binder_status_t status = AIBinder_prepareTransaction(binder, &in);
    if (status != STATUS_OK) return status;
    if (write) write(in);
    AParcel* out = nullptr;
    status = AIBinder_transact(binder, code, &in, &out, flags);
    reply->set(out);
    return status;
}

// ---- Interface checks ----

TEST_F(DeviceRulesTest, TheInterfaceCheckAsksTheObjectAndFailsOnADeadOne) {
    RunningService running = startService();
    ndk::SpAIBinder binder = lookUpBinder();
    ASSERT_NE(binder.get(), nullptr);
    host::binder::killProcess(running.process);
    // The look-up found it, but the check cannot reach it: the look-up counts as absent.
    EXPECT_EQ(IAOService::fromBinder(binder), nullptr);
}

TEST_F(DeviceRulesTest, TheAnswerIsCachedInTheProxyAndANewProxyChecksAgain) {
    RunningService running = startService();
    Keeper keeper = startKeeper();
    host::binder::runInProcess(keeper.process, [] {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        gKept = AServiceManager_checkService(kAoInstance.c_str());
    });
    ndk::SpAIBinder first = lookUpBinder();
    ASSERT_NE(IAOService::fromBinder(first), nullptr);
    host::binder::killProcess(running.process);
    // Checked once, the proxy does not ask again.
    EXPECT_NE(IAOService::fromBinder(first), nullptr);
    uint64_t id = host::binder::objectId(first.get());

    // Once the host lets go of its last reference, the same object comes back as a new proxy.
    first.set(nullptr);
    ndk::ScopedAParcel reply;
    ASSERT_EQ(call(keeper.proxy.get(), kGive, 0, nullptr, &reply), STATUS_OK);
    ndk::SpAIBinder again;
    ASSERT_EQ(AParcel_readStrongBinder(reply.get(), again.getR()), STATUS_OK);
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(host::binder::objectId(again.get()), id);
    EXPECT_TRUE(AIBinder_isAlive(again.get()));
    EXPECT_EQ(IAOService::fromBinder(again), nullptr);

    host::binder::runInProcess(keeper.process, [] {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        AIBinder_decStrong(std::exchange(gKept, nullptr));
    });
}

TEST_F(DeviceRulesTest, TheHookRunsOnceAfterTheCheckOfALaterLookUp) {
    RunningService running = startService();
    ndk::SpAIBinder earlier = lookUpBinder();
    std::vector<std::thread::id> runs;
    host::binder::afterNextInterfaceCheck(kAoInstance, [&] {
        runs.push_back(std::this_thread::get_id());
        host::binder::killProcess(running.process);
    });
    // Neither a check of a proxy found before, nor a look-up alone, runs it.
    ASSERT_NE(IAOService::fromBinder(earlier), nullptr);
    earlier.set(nullptr);
    ndk::SpAIBinder binder = lookUpBinder();
    EXPECT_TRUE(runs.empty());

    std::shared_ptr<IAOService> ao = IAOService::fromBinder(binder);
    // The check succeeded before the hook killed the service.
    ASSERT_NE(ao, nullptr);
    EXPECT_EQ(runs, std::vector<std::thread::id>{std::this_thread::get_id()});
    int32_t ret = 0;
    EXPECT_EQ(ao->init("x", &ret).getStatus(), STATUS_DEAD_OBJECT);
    RunningService next = startService();
    EXPECT_NE(IAOService::fromBinder(lookUpBinder()), nullptr);
    EXPECT_EQ(runs.size(), 1u);
}

// A local object keeps the class object it was made with; a proxy keeps the first it was given.
TEST_F(DeviceRulesTest, ClassesAreCheckedByObjectForLocalsAndKeptFirstForProxies) {
    static AIBinder_Class* twin = AIBinder_Class_define(
            "test.IKeeper", [](void* args) { return args; }, [](void*) {}, keeperTransact);
    ndk::SpAIBinder local(AIBinder_new(keeperClass(), nullptr));
    EXPECT_TRUE(AIBinder_associateClass(local.get(), keeperClass()));
    EXPECT_FALSE(AIBinder_associateClass(local.get(), twin));

    Keeper keeper = startKeeper();
    EXPECT_TRUE(AIBinder_associateClass(keeper.proxy.get(), twin));
    EXPECT_EQ(AIBinder_getClass(keeper.proxy.get()), keeperClass());
}

// servicemanager registers 1 to 127 characters of [a-zA-Z0-9_./-] only.
TEST_F(DeviceRulesTest, ARegistrationNeedsAValidName) {
    ndk::SpAIBinder object(AIBinder_new(keeperClass(), nullptr));
    for (const std::string& name : {std::string(""), std::string("has space"),
                                    std::string(128, 'a'), std::string("bad\ttab")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AServiceManager_addService(object.get(), name.c_str()), EX_ILLEGAL_ARGUMENT);
    }
    EXPECT_EQ(AServiceManager_addService(object.get(), std::string(127, 'a').c_str()), EX_NONE);
}

// ---- Liveness ----

TEST_F(DeviceRulesTest, AProxyIsAliveUntilToldOrUntilACallFails) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = IAOService::fromBinder(lookUpBinder());
    ASSERT_NE(ao, nullptr);
    host::binder::killProcess(running.process);
    waitUntilIdle();
    // Nothing linked: this process has not been told.
    EXPECT_TRUE(AIBinder_isAlive(ao->asBinder().get()));
    int32_t ret = 0;
    EXPECT_EQ(ao->init("x", &ret).getStatus(), STATUS_DEAD_OBJECT);
    EXPECT_FALSE(AIBinder_isAlive(ao->asBinder().get()));
}

// ---- Nested calls ----

TEST_F(DeviceRulesTest, ACallBackDuringACallRunsOnTheCallingThread) {
    RunningService running = startService();
    running.service->callBack = true;
    std::shared_ptr<IAOService> ao = IAOService::fromBinder(lookUpBinder());
    ASSERT_NE(ao, nullptr);
    auto listener = ndk::SharedRefBase::make<TestListener>();
    int32_t ret = -1;
    ASSERT_TRUE(ao->registerListener(listener, 9, 0, 0, &ret).isOk());
    std::lock_guard<std::mutex> lock(listener->mutex);
    EXPECT_EQ(listener->errors, std::vector<int32_t>{9});
    EXPECT_EQ(listener->lastPlace.process, host::binder::hostProcess());
    EXPECT_EQ(listener->lastPlace.thread, std::this_thread::get_id());
}

TEST_F(DeviceRulesTest, ACallBackOutsideAnyCallRunsOnABinderThread) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = IAOService::fromBinder(lookUpBinder());
    ASSERT_NE(ao, nullptr);
    auto listener = ndk::SharedRefBase::make<TestListener>();
    int32_t ret = -1;
    ASSERT_TRUE(ao->registerListener(listener, 9, 0, 0, &ret).isOk());
    // From another service thread that serves no call of the host's.
    host::binder::runInProcess(running.process, [&] {
        std::lock_guard<std::mutex> lock(running.service->mutex);
        running.service->listeners.at(0)->onError(4);
    });
    std::lock_guard<std::mutex> lock(listener->mutex);
    EXPECT_EQ(listener->errors, std::vector<int32_t>{4});
    EXPECT_EQ(listener->lastPlace.process, host::binder::hostProcess());
    EXPECT_NE(listener->lastPlace.thread, std::this_thread::get_id());
}

// ---- Thread pool ----

// startThreadPool's thread and the fifteen that binder may add to it by default.
TEST_F(DeviceRulesTest, ThePoolGrowsOnDemandToSixteenThreads) {
    Gate gate;
    std::atomic<int> done{0};
    for (int i = 0; i < 17; ++i) {
        host::binder::postToProcess(host::binder::hostProcess(), [&] {
            gate.enter();
            ++done;
        });
    }
    // Sixteen block at once; the seventeenth waits for a thread.
    gate.waitFor(16);
    gate.release();
    waitUntilIdle();
    EXPECT_EQ(done.load(), 17);
    EXPECT_EQ(gate.peak, 16);
    EXPECT_TRUE(ABinderProcess_isThreadPoolStarted());
}

TEST_F(DeviceRulesTest, AServiceProcessGrowsToItsMaximum) {
    auto process = host::binder::createProcess("three", 3);
    Gate gate;
    for (int i = 0; i < 4; ++i) host::binder::postToProcess(process, [&] { gate.enter(); });
    gate.waitFor(3);
    gate.release();
    waitUntilIdle();
    EXPECT_EQ(gate.peak, 3);
}

// ---- Strings ----

// The UTF-16 units a string takes in a parcel: its count, then the units.
std::u16string unitsIn(const AParcel* parcel) {
    int32_t count = 0;
    if (AParcel_readInt32(parcel, &count) != STATUS_OK || count < 0) return u"<none>";
    std::vector<int32_t> words(static_cast<size_t>(count) / 2 + 1);
    for (int32_t& word : words) AParcel_readInt32(parcel, &word);
    std::u16string units(static_cast<size_t>(count), u'\0');
    memcpy(&units[0], words.data(), units.size() * sizeof(char16_t));
    return units;
}

// Text goes out as libutils converts it: the lead byte alone says how long a sequence is, and
// only a sequence cut short by the end of the text is refused. What comes back is the UTF-8 of
// the units, without the lone surrogates.
TEST_F(DeviceRulesTest, WriteStringConvertsAsTheDeviceDoes) {
    struct Case {
        const char* name;
        std::string text;
        binder_status_t status;
        std::u16string units;
        std::string readBack;
    };
    const Case cases[] = {
            {"ascii", "plain", STATUS_OK, u"plain", "plain"},
            {"two bytes", "\xc3\xa9", STATUS_OK, u"\u00e9", "\xc3\xa9"},
            {"three bytes", "\xe2\x82\xac", STATUS_OK, u"\u20ac", "\xe2\x82\xac"},
            {"four bytes", "\xf0\x9f\x98\x80", STATUS_OK, {0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},
            {"embedded nul",
             std::string("a\0b", 3),
             STATUS_OK,
             {u'a', 0, u'b'},
             std::string("a\0b", 3)},
            {"lone continuation", "a\x80", STATUS_OK, {u'a', 0x80}, "a\xc2\x80"},
            {"bad continuation", "\xc3\x41", STATUS_OK, {0xc1}, "\xc3\x81"},
            {"overlong", "\xc0\x80", STATUS_OK, {0}, std::string(1, '\0')},
            {"surrogate", "\xed\xa0\x80", STATUS_OK, {0xd800}, ""},
            {"above U+10FFFF", "\xf4\x90\x80\x80", STATUS_OK, {0xdc00, 0xdc00}, ""},
            {"invalid lead byte", "\xff\x41\x42\x43", STATUS_OK, {0xdec4, 0xdc83}, ""},
            {"truncated", "a\xc3", STATUS_BAD_VALUE, u"", ""},
            {"invalid byte at the end", "\xff", STATUS_BAD_VALUE, u"", ""},
            {"four-byte lead near the end", "ab\xf0\x41", STATUS_BAD_VALUE, u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel parcel(AParcel_create());
        ASSERT_EQ(AParcel_writeString(parcel.get(), c.text.data(),
                                      static_cast<int32_t>(c.text.size())),
                  c.status);
        if (c.status != STATUS_OK) {
            // Refused before anything is written.
            EXPECT_EQ(AParcel_getDataSize(parcel.get()), 0);
            continue;
        }
        AParcel_setDataPosition(parcel.get(), 0);
        EXPECT_EQ(unitsIn(parcel.get()), c.units);
        AParcel_setDataPosition(parcel.get(), 0);
        std::string back;
        ASSERT_EQ(ndk::AParcel_readString(parcel.get(), &back), STATUS_OK);
        EXPECT_EQ(back, c.readBack);
    }
}

// Only -1 goes with a null string, and only a null string takes -1.
TEST_F(DeviceRulesTest, WriteStringMatchesLengthAndPointer) {
    struct Case {
        const char* name;
        const char* text;
        int32_t length;
        binder_status_t status;
    };
    const Case cases[] = {
            {"null", nullptr, -1, STATUS_OK},
            {"null with a length of 0", nullptr, 0, STATUS_BAD_VALUE},
            {"null with a length", nullptr, 3, STATUS_BAD_VALUE},
            {"text with -1", "abc", -1, STATUS_BAD_VALUE},
            {"text with a negative length", "abc", -5, STATUS_BAD_VALUE},
            {"empty text", "", 0, STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel parcel(AParcel_create());
        EXPECT_EQ(AParcel_writeString(parcel.get(), c.text, c.length), c.status);
    }
}

TEST_F(DeviceRulesTest, AnInvalidStringFailsTheCallBeforeItIsSent) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = IAOService::fromBinder(lookUpBinder());
    ASSERT_NE(ao, nullptr);
    int32_t ret = -1;
    ndk::ScopedAStatus status = ao->init("bad \xff", &ret);
    EXPECT_EQ(status.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(status.getStatus(), STATUS_BAD_VALUE);
    std::lock_guard<std::mutex> lock(running.service->mutex);
    EXPECT_EQ(running.service->lastPlace.process, nullptr);
}

// ---- Binder buffer ----

// The interface token at the start of every request, as a device writes it: strict-mode policy,
// work source and header words, then the descriptor as UTF-16 (count, units, 0 unit, padded).
constexpr int32_t tokenBytes(const char* descriptor) {
    int32_t length = 0;
    while (descriptor[length] != '\0') ++length;
    return 12 + 4 + ((2 * (length + 1) + 3) / 4) * 4;
}

// 1 MB less two pages; oneway calls get half of it. A request's data counts from its interface
// token on.
constexpr int32_t kBuffer = 1024 * 1024 - 2 * 4096;
constexpr int32_t kToken = tokenBytes("test.IKeeper");
static_assert(kToken == 44);
// A code the keeper answers with nothing.
constexpr transaction_code_t kFill = 3;

TEST_F(DeviceRulesTest, DataMustFitTheReceiversBinderBuffer) {
    constexpr int32_t kSync = (kBuffer - kToken) / 4;
    constexpr int32_t kOneway = (kBuffer / 2 - kToken) / 4;
    struct Case {
        const char* name;
        binder_flags_t flags;
        int32_t values;
        binder_status_t status;
    };
    const Case cases[] = {
            {"two-way, fits", 0, kSync, STATUS_OK},
            {"two-way, too large", 0, kSync + 1, STATUS_FAILED_TRANSACTION},
            {"oneway, fits", FLAG_ONEWAY, kOneway, STATUS_OK},
            {"oneway, too large", FLAG_ONEWAY, kOneway + 1, STATUS_FAILED_TRANSACTION},
    };
    Keeper keeper = startKeeper();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel reply;
        auto write = [&](AParcel* in) {
            for (int32_t i = 0; i < c.values; ++i) AParcel_writeInt32(in, i);
        };
        EXPECT_EQ(call(keeper.proxy.get(), kFill, c.flags, write, &reply), c.status);
        waitUntilIdle();
    }
    // A reply too large for the caller's buffer fails the call too.
    ndk::ScopedAParcel reply;
    auto ask = [&](AParcel* in) { AParcel_writeInt32(in, kBuffer / 4 + 2); };
    EXPECT_EQ(call(keeper.proxy.get(), kBig, 0, ask, &reply), STATUS_FAILED_TRANSACTION);
}

// Binder objects take a device's 28 bytes of data (object and stability), and a non-null one an
// 8-byte entry in the offsets as well.
TEST_F(DeviceRulesTest, BinderObjectsTakeTheirDeviceSizeOfTheBuffer) {
    Keeper keeper = startKeeper();
    ndk::SpAIBinder object(AIBinder_new(keeperClass(), nullptr));
    struct Case {
        const char* name;
        AIBinder* binder;
        int32_t room;  // bytes of the buffer that the data and offsets leave for the rest
    };
    const Case cases[] = {
            {"null binder", nullptr, kBuffer - kToken - 28},
            {"binder", object.get(), kBuffer - kToken - 28 - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t extra : {0, 4}) {
            ndk::ScopedAParcel reply;
            auto write = [&](AParcel* in) {
                AParcel_writeStrongBinder(in, c.binder);
                for (int32_t i = 0; i < (c.room + extra) / 4; ++i) AParcel_writeInt32(in, i);
            };
            EXPECT_EQ(call(keeper.proxy.get(), kFill, 0, write, &reply),
                      extra == 0 ? STATUS_OK : STATUS_FAILED_TRANSACTION);
            waitUntilIdle();
        }
    }
}

}  // namespace
}  // namespace binder_test
