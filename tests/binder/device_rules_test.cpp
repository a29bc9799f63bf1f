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

TEST_F(DeviceRulesTest, WriteStringRefusesInvalidUtf8) {
    struct Case {
        const char* name;
        std::string text;
        binder_status_t status;
    };
    const Case cases[] = {
            {"ascii", "plain", STATUS_OK},
            {"two bytes", "\xc3\xa9", STATUS_OK},
            {"three bytes", "\xe2\x82\xac", STATUS_OK},
            {"four bytes", "\xf0\x9f\x98\x80", STATUS_OK},
            {"lone continuation", "a\x80", STATUS_BAD_VALUE},
            {"truncated", "a\xc3", STATUS_BAD_VALUE},
            {"overlong", "\xc0\x80", STATUS_BAD_VALUE},
            {"surrogate", "\xed\xa0\x80", STATUS_BAD_VALUE},
            {"above U+10FFFF", "\xf4\x90\x80\x80", STATUS_BAD_VALUE},
            {"invalid byte", "\xff", STATUS_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel parcel(AParcel_create());
        EXPECT_EQ(AParcel_writeString(parcel.get(), c.text.data(),
                                      static_cast<int32_t>(c.text.size())),
                  c.status);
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

TEST_F(DeviceRulesTest, DataMustFitTheReceiversBinderBuffer) {
    // 1 MB less two pages, in four-byte values; oneway calls get half of it.
    constexpr int32_t kSync = (1024 * 1024 - 2 * 4096) / 4;
    constexpr int32_t kOneway = kSync / 2;
    struct Case {
        const char* name;
        binder_flags_t flags;
        int32_t values;
        binder_status_t status;
    };
    const Case cases[] = {
            {"two-way, fits", 0, kSync, STATUS_OK},
            {"two-way, too large", 0, kSync + 2, STATUS_FAILED_TRANSACTION},
            {"oneway, fits", FLAG_ONEWAY, kOneway, STATUS_OK},
            {"oneway, too large", FLAG_ONEWAY, kOneway + 2, STATUS_FAILED_TRANSACTION},
    };
    Keeper keeper = startKeeper();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel reply;
        auto write = [&](AParcel* in) {
            for (int32_t i = 0; i < c.values; ++i) AParcel_writeInt32(in, i);
        };
        EXPECT_EQ(call(keeper.proxy.get(), 0, c.flags, write, &reply), c.status);
        waitUntilIdle();
    }
    // A reply too large for the caller's buffer fails the call too.
    ndk::ScopedAParcel reply;
    auto ask = [&](AParcel* in) { AParcel_writeInt32(in, kSync + 2); };
    EXPECT_EQ(call(keeper.proxy.get(), kBig, 0, ask, &reply), STATUS_FAILED_TRANSACTION);
}

}  // namespace
}  // namespace binder_test
