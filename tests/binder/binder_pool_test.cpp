// Until the host starts its thread pool, work addressed to it waits in its queue.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

std::atomic<int> gDeaths{0};

TEST(BinderPoolTest, HostWorkQueuesUntilThePoolStarts) {
    host::binder::declareInstance(kAoInstance);
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::ScopedAIBinder_DeathRecipient recipient(
            AIBinder_DeathRecipient_new([](void*) { ++gDeaths; }));
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), nullptr), STATUS_OK);
    std::atomic<bool> posted{false};
    host::binder::postToProcess(host::binder::hostProcess(), [&] { posted = true; });
    host::binder::killProcess(running.process);
    // Nothing can run yet: the host has no binder thread.
    EXPECT_EQ(gDeaths.load(), 0);
    EXPECT_FALSE(posted.load());

    ABinderProcess_startThreadPool();
    host::binder::waitUntilIdle();
    EXPECT_EQ(gDeaths.load(), 1);
    EXPECT_TRUE(posted.load());
    host::binder::reset();
}

// A call back during a call runs on the waiting thread: no pool is needed for it.
TEST(BinderPoolTest, NestedCallsNeedNoPool) {
    host::binder::declareInstance(kAoInstance);
    RunningService running = startService();
    running.service->callBack = true;
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    std::shared_ptr<IAOService> ao = IAOService::fromBinder(binder);
    ASSERT_NE(ao, nullptr);
    auto listener = ndk::SharedRefBase::make<TestListener>();
    int32_t ret = -1;
    ASSERT_TRUE(ao->registerListener(listener, 5, 0, 0, &ret).isOk());
    {
        std::lock_guard<std::mutex> lock(listener->mutex);
        EXPECT_EQ(listener->errors, std::vector<int32_t>{5});
        EXPECT_EQ(listener->lastPlace.thread, std::this_thread::get_id());
    }
    host::binder::reset();
}

// A thread that joins serves alone: on its own it does not start the pool, which never grows.
TEST(BinderPoolTest, AJoinedThreadAloneIsThePool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                std::thread([] { ABinderProcess_joinThreadPool(); }).detach();
                Gate gate;
                std::atomic<int> ran{0};
                for (int i = 0; i < 2; ++i) {
                    host::binder::postToProcess(host::binder::hostProcess(), [&] {
                        ++ran;
                        gate.enter();
                    });
                }
                gate.waitFor(1);
                // Not started, and the second item is still waiting for the one thread.
                _exit(!ABinderProcess_isThreadPoolStarted() && ran.load() == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
}

// The maximum is what binder may add to startThreadPool's own thread. In a process of its own:
// once a pool has started, its maximum cannot shrink.
TEST(BinderPoolTest, ThePoolGrowsToTheMaximumSetForIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                bool before = ABinderProcess_isThreadPoolStarted();
                bool set = ABinderProcess_setThreadPoolMaxThreadCount(2);
                ABinderProcess_startThreadPool();
                Gate gate;
                for (int i = 0; i < 4; ++i) {
                    host::binder::postToProcess(host::binder::hostProcess(), [&] { gate.enter(); });
                }
                gate.waitFor(3);
                gate.release();
                host::binder::waitUntilIdle();
                _exit(!before && set && ABinderProcess_isThreadPoolStarted() && gate.peak == 3 ? 0
                                                                                               : 1);
            },
            ::testing::ExitedWithCode(0), "");
}

// Raising the maximum once the pool has started is allowed; shrinking it ends the process.
TEST(BinderPoolTest, TheMaximumCannotShrinkOnceStarted) {
    ABinderProcess_startThreadPool();
    // From the default of 15.
    ASSERT_TRUE(ABinderProcess_setThreadPoolMaxThreadCount(16));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)ABinderProcess_setThreadPoolMaxThreadCount(15),
                 "ABinderProcess_setThreadPoolMaxThreadCount: Binder threadpool cannot be shrunk "
                 "after starting");
}

}  // namespace
}  // namespace binder_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
