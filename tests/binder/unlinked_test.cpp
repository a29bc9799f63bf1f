// The recipient's onUnlinked: once for every link call, refused ones included, on the thread and
// under the lock a device runs it with; and the window in which a delivery already under way
// calls onBinderDied after an unlink or a delete has returned.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

// What the callbacks saw, in order: "died C" and "unlinked C" for cookie C, and the calls the
// test marks, "> call" and "< call".
struct Events {
    std::mutex mutex;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;

    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

Events* gEvents = nullptr;

std::string nameOf(void* cookie) {
    return *static_cast<std::string*>(cookie);
}

void died(void* cookie) {
    gEvents->add("died " + nameOf(cookie));
}

void unlinked(void* cookie) {
    gEvents->add("unlinked " + nameOf(cookie));
}

class UnlinkedTest : public BinderWorldTest {
  protected:
    void SetUp() override {
        BinderWorldTest::SetUp();
        gEvents = &events;
        recipient.set(AIBinder_DeathRecipient_new(died));
        AIBinder_DeathRecipient_setOnUnlinked(recipient.get(), unlinked);
        running = startService();
        binder = lookUpBinder();
    }
    void TearDown() override {
        binder = ndk::SpAIBinder();
        recipient.set(nullptr);
        BinderWorldTest::TearDown();
        gEvents = nullptr;
    }
    // Marks a call of the test's in the events, so that what ran inside it shows between.
    template <typename Fn>
    auto call(const std::string& name, Fn fn) {
        events.add("> " + name);
        auto result = fn();
        events.add("< " + name);
        return result;
    }
    binder_status_t link(std::string* cookie) {
        return call("link",
                    [&] { return AIBinder_linkToDeath(binder.get(), recipient.get(), cookie); });
    }
    binder_status_t unlink(std::string* cookie) {
        return call("unlink",
                    [&] { return AIBinder_unlinkToDeath(binder.get(), recipient.get(), cookie); });
    }

    Events events;
    ndk::ScopedAIBinder_DeathRecipient recipient;
    RunningService running;
    ndk::SpAIBinder binder;
    std::string a = "A";
    std::string b = "B";
};

TEST_F(UnlinkedTest, RefusedLinksAreUnlinkedInsideTheCall) {
    auto local = ndk::SharedRefBase::make<TestListener>();
    EXPECT_EQ(call("local",
                   [&] {
                       return AIBinder_linkToDeath(local->asBinder().get(), recipient.get(), &a);
                   }),
              STATUS_INVALID_OPERATION);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"> local", "unlinked A", "< local"}));
    ASSERT_EQ(link(&b), STATUS_OK);
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    events.seen.clear();
    EXPECT_EQ(link(&a), STATUS_DEAD_OBJECT);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "unlinked A", "< link"}));
}

TEST_F(UnlinkedTest, AnUnlinkWithNoDeathUnderWayRunsItInsideTheCall) {
    ASSERT_EQ(link(&a), STATUS_OK);
    EXPECT_EQ(unlink(&a), STATUS_OK);
    // Gone: a second unlink finds nothing and runs nothing.
    EXPECT_EQ(unlink(&a), STATUS_NAME_NOT_FOUND);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "< link", "> unlink", "unlinked A",
                                                      "< unlink", "> unlink", "< unlink"}));
}

TEST_F(UnlinkedTest, ADeliveredLinkIsUnlinkedRightAfterItsNotificationOnItsThread) {
    ASSERT_EQ(link(&a), STATUS_OK);
    ASSERT_EQ(link(&b), STATUS_OK);
    events.seen.clear();
    events.threads.clear();
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    EXPECT_EQ(events.get(),
              (std::vector<std::string>{"died A", "unlinked A", "died B", "unlinked B"}));
    ASSERT_EQ(events.threads.size(), 4u);
    for (const auto& thread : events.threads) EXPECT_EQ(thread, events.threads[0]);
    EXPECT_NE(events.threads[0], std::this_thread::get_id());
}

TEST_F(UnlinkedTest, DeletingTheRecipientUnlinksEachOfItsLinks) {
    ASSERT_EQ(link(&a), STATUS_OK);
    ASSERT_EQ(link(&b), STATUS_OK);
    events.seen.clear();
    call("delete", [&] {
        recipient.set(nullptr);
        return 0;
    });
    EXPECT_EQ(events.get(),
              (std::vector<std::string>{"> delete", "unlinked A", "unlinked B", "< delete"}));
}

// A device keeps the link of a proxy released without an unlink until its recipient goes.
TEST_F(UnlinkedTest, TheLinkOfAReleasedProxyEndsOnlyWithItsRecipient) {
    ASSERT_EQ(link(&a), STATUS_OK);
    binder = ndk::SpAIBinder();
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "< link"}));
    recipient.set(nullptr);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "< link", "unlinked A"}));
}

// Each link keeps the callback its recipient had when it was made.
TEST_F(UnlinkedTest, ALinkKeepsTheCallbackOfItsTime) {
    ASSERT_EQ(link(&a), STATUS_OK);
    AIBinder_DeathRecipient_setOnUnlinked(recipient.get(), nullptr);
    ASSERT_EQ(link(&b), STATUS_OK);
    events.seen.clear();
    recipient.set(nullptr);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"unlinked A"}));
}

// The window: the delivery has taken the link, then another thread's unlink (which reports the
// death) or delete returns, and only then does onBinderDied come, followed by onUnlinked.
TEST_F(UnlinkedTest, ADeliveryUnderWayCallsAfterAnUnlinkOrADeleteReturned) {
    for (const char* how : {"unlink", "delete"}) {
        SCOPED_TRACE(how);
        ASSERT_EQ(link(&a), STATUS_OK);
        events.seen.clear();
        host::binder::holdStartedDeathDeliveries(true);
        host::binder::killProcess(running.process);
        host::binder::waitForHeldDeathDelivery();
        if (std::string(how) == "unlink") {
            EXPECT_EQ(unlink(&a), STATUS_DEAD_OBJECT);
        } else {
            call("delete", [&] {
                recipient.set(nullptr);
                return 0;
            });
        }
        host::binder::holdStartedDeathDeliveries(false);
        host::binder::waitUntilIdle();
        std::vector<std::string> seen = events.get();
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0], std::string("> ") + how);
        EXPECT_EQ(seen[1], std::string("< ") + how);
        EXPECT_EQ(seen[2], "died A");
        EXPECT_EQ(seen[3], "unlinked A");
        // Again, from a fresh service, recipient and proxy.
        recipient.set(AIBinder_DeathRecipient_new(died));
        AIBinder_DeathRecipient_setOnUnlinked(recipient.get(), unlinked);
        running = startService();
        binder = lookUpBinder();
    }
}

}  // namespace
}  // namespace binder_test
