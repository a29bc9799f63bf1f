// The service manager's answers while it has not yet learned of a death.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include "test_service.h"

namespace binder_test {
namespace {

class StaleLookupTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ABinderProcess_startThreadPool(); }
    void SetUp() override { host::binder::declareInstance(kAoInstance); }
    void TearDown() override { host::binder::reset(); }

    static uint64_t lookUpId() {
        ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
        return host::binder::objectId(binder.get());
    }
};

TEST_F(StaleLookupTest, DeadBinderAnswersTheGivenNumberOfLookUps) {
    RunningService first = startService();
    uint64_t dead = lookUpId();
    host::binder::serveStaleLookups(kAoInstance, 2);
    host::binder::killProcess(first.process);
    host::binder::waitUntilIdle();
    RunningService second = startService();
    uint64_t fresh = host::binder::objectId(second.service->asBinder().get());
    ASSERT_NE(dead, fresh);

    EXPECT_EQ(lookUpId(), dead);
    EXPECT_EQ(lookUpId(), dead);
    EXPECT_EQ(lookUpId(), fresh);
}

TEST_F(StaleLookupTest, DeadBinderIsReturnedWhenNothingIsRegistered) {
    RunningService first = startService();
    uint64_t dead = lookUpId();
    host::binder::serveStaleLookups(kAoInstance, 1);
    host::binder::killProcess(first.process);
    host::binder::waitUntilIdle();

    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    EXPECT_EQ(host::binder::objectId(binder.get()), dead);
    EXPECT_EQ(AIBinder_ping(binder.get()), STATUS_DEAD_OBJECT);
    EXPECT_EQ(lookUpId(), 0u);
}

TEST_F(StaleLookupTest, NothingStaleWithoutARegistrationOrAfterReset) {
    host::binder::serveStaleLookups(kAoInstance, 3);
    EXPECT_EQ(lookUpId(), 0u);

    RunningService first = startService();
    host::binder::serveStaleLookups(kAoInstance, 3);
    host::binder::reset();
    host::binder::declareInstance(kAoInstance);
    RunningService second = startService();
    EXPECT_EQ(lookUpId(), host::binder::objectId(second.service->asBinder().get()));
}

}  // namespace
}  // namespace binder_test
