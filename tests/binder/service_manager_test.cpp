// The service manager's answers while it has not yet learned of a death.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

// Steers a simulated service manager through the host::binder controls and checks what the NDK
// lookup and notification calls then report. The lookup tests start and kill services and compare
// object ids, so a dead object can be told from its successor. The notification tests pass a Seen
// as the cookie; its callback records calls on another thread, so the tests wait for idle or for a
// condition before they read it. A registration has to be deleted before its cookie or name string
// goes out of scope.
class StaleLookupTest : public BinderWorldTest {
  protected:
    // Gives 0 when nothing is found. A call is a real lookup and uses up one stale or hidden
    // answer, so the number and order of calls matter in the tests.
    static uint64_t lookUpId() { return host::binder::objectId(lookUpBinder().get()); }
};

TEST_F(StaleLookupTest, DeadBinderAnswersTheGivenNumberOfLookUps) {
    RunningService first = startService();
    // Taken while the service is alive and before stale answers are set up; a later call would
    // consume one of them.
    uint64_t dead = lookUpId();
    host::binder::serveStaleLookups(kAoInstance, 2);
    host::binder::killProcess(first.process);
    host::binder::waitUntilIdle();
    RunningService second = startService();
    uint64_t fresh = host::binder::objectId(second.service->asBinder().get());
    // Fatal, because with equal ids the three checks below could not tell a stale answer from a
    // fresh one.
    ASSERT_NE(dead, fresh);

    // With two stale answers granted, the first two lookups still give the dead object although
    // its successor is already registered; the third gives the successor.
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

    // Looked up directly because the ping needs the binder itself. This spends the single stale
    // answer, so the next lookup finds nothing.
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
    // Has to drop the three stale answers just requested; otherwise the lookup at the end could
    // give the first service's object.
    host::binder::reset();
    host::binder::declareInstance(kAoInstance);
    RunningService second = startService();
    EXPECT_EQ(lookUpId(), host::binder::objectId(second.service->asBinder().get()));
}

// What one registration's callback saw.
struct Seen {
    // Guards the other fields, which a binder thread writes. Tests read the vectors without it
    // once waitUntilIdle or a join has ruled out a concurrent call.
    std::mutex mutex;
    // Serves both directions: a test waits on it for inCall, the callback waits on it for
    // blockCalls to clear.
    std::condition_variable changed;
    // Grows in step with threads and instances, so one index describes one call in all three.
    std::vector<uint64_t> objects;
    std::vector<std::thread::id> threads;
    std::vector<std::string> instances;
    // While set, a call waits for it to be cleared.
    bool blockCalls = false;
    bool inCall = false;
    std::vector<std::string> events;

    // Records the call before it may block, so calls() already counts a call that is still in
    // progress. The cookie must point to a live Seen until the registration is deleted.
    static void onRegister(const char* instance, AIBinder* registered, void* cookie) {
        auto* seen = static_cast<Seen*>(cookie);
        // The callee owns the reference.
        ndk::SpAIBinder binder(registered);
        // A unique_lock, since the wait below must release the mutex for a test to clear
        // blockCalls. Declared after binder, it is released before the reference is dropped.
        std::unique_lock<std::mutex> lock(seen->mutex);
        seen->objects.push_back(host::binder::objectId(binder.get()));
        seen->threads.push_back(std::this_thread::get_id());
        seen->instances.push_back(instance);
        seen->inCall = true;
        seen->changed.notify_all();
        seen->changed.wait(lock, [seen] { return !seen->blockCalls; });
        seen->inCall = false;
        seen->events.push_back("returned");
    }
    size_t calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return objects.size();
    }
};

using NotificationTest = StaleLookupTest;

TEST_F(NotificationTest, ToldAtOnceOnABinderThreadThenOnEveryRegistration) {
    RunningService first = startService();
    Seen seen;
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(kAoInstance.c_str(), Seen::onRegister,
                                                            &seen);
    ASSERT_NE(registration, nullptr);
    host::binder::waitUntilIdle();
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(seen.calls(), 1u);
    EXPECT_EQ(seen.objects[0], host::binder::objectId(first.service->asBinder().get()));
    EXPECT_NE(seen.threads[0], std::this_thread::get_id());
    EXPECT_EQ(seen.instances[0], kAoInstance);

    host::binder::killProcess(first.process);
    host::binder::waitUntilIdle();
    // A death is not a registration, so the count stays at one until the second service starts.
    EXPECT_EQ(seen.calls(), 1u);
    RunningService second = startService();
    host::binder::waitUntilIdle();
    ASSERT_EQ(seen.calls(), 2u);
    EXPECT_EQ(seen.objects[1], host::binder::objectId(second.service->asBinder().get()));

    AServiceManager_NotificationRegistration_delete(registration);
    host::binder::killProcess(second.process);
    RunningService third = startService();
    host::binder::waitUntilIdle();
    EXPECT_EQ(seen.calls(), 2u);
}

// With two hidden lookups the count stays at 0 before any lookup and after the first failed one,
// becomes 1 after the second, and the third lookup finds the service.
TEST_F(NotificationTest, SlowBootCountsAsRegisteredOnlyOnceItsHiddenLookUpsFailed) {
    Seen seen;
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(kAoInstance.c_str(), Seen::onRegister,
                                                            &seen);
    host::binder::hideFromLookups(kAoInstance, 2);
    RunningService running = startService();
    host::binder::waitUntilIdle();
    EXPECT_EQ(seen.calls(), 0u);
    EXPECT_EQ(lookUpId(), 0u);
    // Gives a notification sent too early the time to arrive, so that the zero below means
    // something.
    host::binder::waitUntilIdle();
    EXPECT_EQ(seen.calls(), 0u);
    EXPECT_EQ(lookUpId(), 0u);
    host::binder::waitUntilIdle();
    EXPECT_EQ(seen.calls(), 1u);
    EXPECT_NE(lookUpId(), 0u);
    AServiceManager_NotificationRegistration_delete(registration);
}

TEST_F(NotificationTest, DeleteWaitsForTheCallInProgress) {
    RunningService running = startService();
    Seen seen;
    // Set without the lock because no callback can run before the registration is made.
    seen.blockCalls = true;
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(kAoInstance.c_str(), Seen::onRegister,
                                                            &seen);
    {
        std::unique_lock<std::mutex> lock(seen.mutex);
        // Makes sure the callback has been entered; otherwise the deletion might finish before any
        // call began and prove nothing.
        seen.changed.wait(lock, [&] { return seen.inCall; });
    }
    // Needs its own thread: deletion waits for the callback, which waits for this test to clear
    // blockCalls. The mutex is taken after the deletion returns, since holding it during the
    // deletion would keep the callback from finishing.
    std::thread deleter([&] {
        AServiceManager_NotificationRegistration_delete(registration);
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.events.push_back("deleted");
    });
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.blockCalls = false;
        seen.changed.notify_all();
    }
    deleter.join();
    // However the two threads ran, the deletion ends after the call.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"returned", "deleted"}));
}

// What servicemanager refuses, the NDK answers with null: a name it would never register, and a
// name the caller's domain may not find.
TEST_F(NotificationTest, RefusedRequestsGiveNoRegistration) {
    host::binder::refuseServiceNotifications(kAoInstance, true);
    // The refusal switched on above concerns the first name alone; the empty name, the one with a
    // space and the one of 128 characters are refused for what they are.
    const std::string refused[] = {kAoInstance, "", "has space/default", std::string(128, 'a')};
    Seen seen;
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AServiceManager_registerForServiceNotifications(name.c_str(), Seen::onRegister,
                                                                  &seen),
                  nullptr);
    }
    host::binder::refuseServiceNotifications(kAoInstance, false);
    RunningService running = startService();
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(kAoInstance.c_str(), Seen::onRegister,
                                                            &seen);
    EXPECT_NE(registration, nullptr);
    host::binder::waitUntilIdle();
    // Exactly one call also shows that the refused attempts, made with the same cookie, left no
    // registration behind.
    EXPECT_EQ(seen.calls(), 1u);
    AServiceManager_NotificationRegistration_delete(registration);
}

// Written by the callback on a binder thread and read after waitUntilIdle.
const char* gPassedInstance = nullptr;
void notePassedInstance(const char* instance, AIBinder* registered, void*) {
    AIBinder_decStrong(registered);
    gPassedInstance = instance;
}

// The registration keeps the caller's pointer rather than a copy, and hands it back.
TEST_F(NotificationTest, CallbackGetsTheCallersOwnString) {
    RunningService running = startService();
    // A separate string, so its buffer differs from that of kAoInstance. The check below compares
    // addresses, not text.
    const std::string instance = kAoInstance;
    AServiceManager_NotificationRegistration* registration =
            AServiceManager_registerForServiceNotifications(instance.c_str(), notePassedInstance,
                                                            nullptr);
    host::binder::waitUntilIdle();
    EXPECT_EQ(gPassedInstance, instance.c_str());
    AServiceManager_NotificationRegistration_delete(registration);
}

// The cookie is the address of the handle variable, since the handle itself does not exist yet
// when the cookie is passed.
void deleteFromInside(const char*, AIBinder* registered, void* cookie) {
    AIBinder_decStrong(registered);
    AServiceManager_NotificationRegistration_delete(
            *static_cast<AServiceManager_NotificationRegistration**>(cookie));
}

TEST_F(NotificationTest, DeletingFromInsideItsOwnCallbackAborts) {
    // Runs the death test's child by starting the test binary afresh rather than by a bare fork,
    // which suits a process that may already have binder threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
            {
                static AServiceManager_NotificationRegistration* registration = nullptr;
                registration = AServiceManager_registerForServiceNotifications(
                        kAoInstance.c_str(), deleteFromInside, &registration);
                // Registered only now, so the callback finds the handle set.
                RunningService running = startService();
                host::binder::waitUntilIdle();
            },
            "from inside its own onRegister callback");
}

}  // namespace
}  // namespace binder_test
