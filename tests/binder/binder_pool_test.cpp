// Until the host starts its thread pool, work addressed to it waits in its queue.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <atomic>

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

}  // namespace
}  // namespace binder_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
