// Lifetimes in the simulated world: proxies keep their object's memory, objects keep their
// process, dead processes give their threads back, and functions run in a process end before
// their caller goes on.
#include <aidl/vendor/zantu/hardware/aoservice/BpAOService.h>
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "test_service.h"

namespace binder_test {
namespace {

using aidl::vendor::zantu::hardware::aoservice::BpAOService;
using host::binder::waitUntilIdle;

class LifetimeTest : public BinderWorldTest {};

// The address space the program has reserved, in bytes.
size_t reservedBytes() {
    size_t pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (fscanf(statm, "%zu", &pages) != 1) pages = 0;
    fclose(statm);
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(LifetimeTest, AProxyOfADeadProcessOutlivesTheObjectsOtherHolders) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    auto listener = ndk::SharedRefBase::make<TestListener>();
    int32_t ret = 0;
    ASSERT_TRUE(ao->registerListener(listener, 1, 2, 3, &ret).isOk());
    std::shared_ptr<IAOServiceListener> remote;
    {
        std::lock_guard<std::mutex> lock(running.service->mutex);
        remote = running.service->listeners.at(0);
        running.service->listeners.clear();
    }
    uint64_t id = host::binder::objectId(listener->asBinder().get());
    // The service dies with its proxy still in use, then the host lets go of the listener.
    host::binder::killProcess(running.process);
    waitUntilIdle();
    listener.reset();
    waitUntilIdle();

    EXPECT_EQ(host::binder::objectId(remote->asBinder().get()), id);
    EXPECT_EQ(remote->onError(1).getStatus(), STATUS_DEAD_OBJECT);
    // Its interface was checked while the host lived; the answer stays with the proxy.
    EXPECT_NE(IAOServiceListener::fromBinder(remote->asBinder()), nullptr);
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new([](void*) {}));
    EXPECT_EQ(AIBinder_unlinkToDeath(remote->asBinder().get(), recipient.get(), nullptr),
              STATUS_NAME_NOT_FOUND);
}

TEST_F(LifetimeTest, ObjectsKeepTheirProcessThroughAReset) {
    std::shared_ptr<IAOService> ao;
    {
        RunningService running = startService();
        ao = lookUp();
        ASSERT_NE(ao, nullptr);
    }
    // Nothing but the proxy refers to the service process any more.
    host::binder::reset();
    int32_t ret = 0;
    EXPECT_EQ(ao->init("x", &ret).getStatus(), STATUS_DEAD_OBJECT);
    EXPECT_FALSE(AIBinder_isAlive(ao->asBinder().get()));
    EXPECT_NE(host::binder::objectId(ao->asBinder().get()), 0u);
}

TEST_F(LifetimeTest, ThreadsOfKilledProcessesAreReclaimed) {
    constexpr int kKills = 1000;
    // Only thread stacks should grow the address space, not one malloc arena per thread.
    mallopt(M_ARENA_MAX, 1);
    // Warm up, so that the first threads' allocations do not count.
    host::binder::killProcess(host::binder::createProcess("warm-up"));
    waitUntilIdle();
    size_t before = reservedBytes();
    for (int i = 0; i < kKills; ++i) {
        host::binder::ProcessHandle process = host::binder::createProcess("short-lived");
        host::binder::killProcess(process);
    }
    waitUntilIdle();
    // Unreclaimed, each thread would keep its 8 MB stack: gigabytes after a thousand kills.
    // Reclaimed, what stays is allocator and (under emulation) translator state, well under 1 MB
    // a kill.
    EXPECT_LT(reservedBytes(), before + (size_t{1} << 30));
}

TEST_F(LifetimeTest, RunInProcessReturnsOnlyOnceTheFunctionHasEnded) {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool sawReturn = false;
        bool ended = false;
        bool endedAtReturn = false;
    } state;
    auto process = host::binder::createProcess("dies-while-running");
    bool ran = false;
    std::thread caller([&] {
        ran = host::binder::runInProcess(process, [&] {
            host::binder::killProcess(host::binder::currentProcess());
            std::unique_lock<std::mutex> lock(state.mutex);
            // A caller let go too early would be seen here; the correct one never is, so this
            // waits out its bound.
            state.sawReturn = state.changed.wait_for(lock, std::chrono::milliseconds(200),
                                                     [&] { return state.returned; });
            state.ended = true;
        });
        std::lock_guard<std::mutex> lock(state.mutex);
        state.returned = true;
        state.endedAtReturn = state.ended;
        state.changed.notify_all();
    });
    caller.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(state.sawReturn);
    EXPECT_TRUE(state.endedAtReturn);
}

TEST_F(LifetimeTest, RunInProcessOfADeadProcessRunsNothing) {
    auto process = host::binder::createProcess("dead");
    host::binder::killProcess(process);
    bool ran = false;
    EXPECT_FALSE(host::binder::runInProcess(process, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(LifetimeTest, ATwoWayCallOnALocalObjectRepliesRewound) {
    auto local = ndk::SharedRefBase::make<TestAoService>();
    // A generated proxy over a binder of this process, as a look-up of it would give.
    auto proxy = ndk::SharedRefBase::make<BpAOService>(local->asBinder());
    int32_t ret = -1;
    ndk::ScopedAStatus status = proxy->init("abcd", &ret);
    ASSERT_TRUE(status.isOk()) << status.getDescription();
    EXPECT_EQ(ret, 4);
    status = proxy->runCommandWithParams("specific", "", &ret);
    EXPECT_EQ(status.getServiceSpecificError(), 7);
}

Gate* gGate = nullptr;

TEST_F(LifetimeTest, QueuedCallsCarryingObjectsGoWithTheirProcess) {
    Gate gate;
    gGate = &gate;
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "test.IBlocking", [](void* args) { return args; }, [](void*) {},
            [](AIBinder*, transaction_code_t, const AParcel*, AParcel*) -> binder_status_t {
                gGate->enter();
                return STATUS_OK;
            });
    auto process = host::binder::createProcess("blocking");
    host::binder::runInProcess(process, [&] {
        ndk::SpAIBinder object(AIBinder_new(clazz, nullptr));
        EXPECT_EQ(AServiceManager_addService(object.get(), "test.IBlocking/default"), EX_NONE);
    });
    ndk::SpAIBinder proxy(AServiceManager_checkService("test.IBlocking/default"));
    ASSERT_TRUE(AIBinder_associateClass(proxy.get(), clazz));
    std::atomic<int> destroyed{0};
    {
        auto listener = ndk::SharedRefBase::make<TestListener>(&destroyed);
        // The first call blocks the object; the others wait behind it with the listener.
        for (int i = 0; i < 3; ++i) {
            AParcel* in = nullptr;
            AParcel* out = nullptr;
            ASSERT_EQ(AIBinder_prepareTransaction(proxy.get(), &in), STATUS_OK);
            AParcel_writeStrongBinder(in, listener->asBinder().get());
            ASSERT_EQ(AIBinder_transact(proxy.get(), 1, &in, &out, FLAG_ONEWAY), STATUS_OK);
            AParcel_delete(out);
        }
    }
    gate.waitFor(1);
    host::binder::killProcess(process);
    gate.release();
    waitUntilIdle();
    EXPECT_EQ(gate.peak, 1);
    EXPECT_EQ(destroyed.load(), 1);
    gGate = nullptr;
}

TEST_F(LifetimeTest, ReleasesReachTheOwnerLaterOnItsOwnBinderThread) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    struct Destroyed {
        std::mutex mutex;
        Place place;
        int count = 0;
    };
    static Destroyed* gDestroyed = nullptr;
    Destroyed destroyed;
    gDestroyed = &destroyed;
    struct RecordingListener : TestListener {
        ~RecordingListener() override {
            std::lock_guard<std::mutex> lock(gDestroyed->mutex);
            gDestroyed->place = here();
            ++gDestroyed->count;
        }
    };
    int32_t ret = 0;
    ASSERT_TRUE(ao->registerListener(ndk::SharedRefBase::make<RecordingListener>(), 1, 2, 3, &ret)
                        .isOk());
    // The service drops the only reference on the listener.
    ASSERT_TRUE(ao->unregisterListener(1, 2, &ret).isOk());
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(destroyed.mutex);
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_EQ(destroyed.place.process, host::binder::hostProcess());
    EXPECT_NE(destroyed.place.thread, std::this_thread::get_id());
    gDestroyed = nullptr;
}

}  // namespace
}  // namespace binder_test
