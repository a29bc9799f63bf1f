// The recipient's onUnlinked: once for every link call, refused ones included, on the thread and
// under the lock a device runs it with; and the window in which a delivery already under way
// calls onBinderDied after an unlink or a delete has returned.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>
#include <host/log_capture.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
// Run inside onBinderDied, after its event, when set.
std::function<void()> gInsideDied;

std::string nameOf(void* cookie) {
    return *static_cast<std::string*>(cookie);
}

void died(void* cookie) {
    gEvents->add("died " + nameOf(cookie));
    if (gInsideDied) gInsideDied();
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
        gInsideDied = nullptr;
        binder = ndk::SpAIBinder();
        recipient.set(nullptr);
        BinderWorldTest::TearDown();
        gEvents = nullptr;
    }
    // The platform's lines, "P: TEXT", since the last call.
    std::vector<std::string> takeLog() {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::exchange(logged, {});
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
    std::mutex logMutex;
    std::vector<std::string> logged;
    host::log::ScopedSink sink{[this](const host::log::Entry& entry) {
        std::lock_guard<std::mutex> lock(logMutex);
        logged.push_back(std::string(1, host::log::priorityLetter(entry.priority)) + ": " +
                         std::string(entry.text));
    }};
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

// Android 14 keeps the link of a proxy released without an unlink until its recipient goes;
// from Android 15 the release ends it.
TEST_F(UnlinkedTest, TheLinkOfAReleasedProxyEndsWithItsRecipientOrFrom15WithTheProxy) {
    ASSERT_EQ(link(&a), STATUS_OK);
    call("release", [&] {
        binder = ndk::SpAIBinder();
        return 0;
    });
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    recipient.set(nullptr);
    if (host::binder::platformLevel() >= 35) {
        EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "< link", "> release",
                                                          "unlinked A", "< release"}));
    } else {
        EXPECT_EQ(events.get(), (std::vector<std::string>{"> link", "< link", "> release",
                                                          "< release", "unlinked A"}));
    }
}

// After onBinderDied the delivery promotes the proxy it told of. A proxy whose last strong
// reference went inside onBinderDied cannot be promoted under kernel IPC, which logs an error;
// with no proxy there is no unlink either, so the link stays with its recipient (until Android
// 15, where the release ended it).
TEST_F(UnlinkedTest, AProxyReleasedInsideItsNotificationIsNotPromotedAgain) {
    ASSERT_EQ(link(&a), STATUS_OK);
    events.seen.clear();
    takeLog();
    std::vector<std::string> tags;
    host::log::ScopedSink tagSink{[&](const host::log::Entry& entry) {
        std::lock_guard<std::mutex> lock(logMutex);
        tags.emplace_back(entry.tag);
    }};
    gInsideDied = [this] { binder = ndk::SpAIBinder(); };
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    gInsideDied = nullptr;
    EXPECT_EQ(takeLog(), std::vector<std::string>{"E: attemptIncStrongHandle(1): Not supported"});
    {
        std::lock_guard<std::mutex> lock(logMutex);
        EXPECT_EQ(tags, std::vector<std::string>{"IPCThreadState"});
    }
    recipient.set(nullptr);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"died A", "unlinked A"}));
}

// After onBinderDied the delivery unlinks through the recipient, if it and the proxy are still
// there. The proxy refuses (its death is being sent), which binder logs as an error; an unlink
// that finds nothing, since onBinderDied unlinked it already, is logged as a warning.
TEST_F(UnlinkedTest, TheDeliveryUnlinksThroughTheRecipientAndBinderLogsWhatItGot) {
    struct Case {
        const char* name;
        std::function<void()> insideDied;
        std::vector<std::string> events;
        std::vector<std::string> log;
    };
    const std::string refused =
            "E: unlinkToDeath: removed reference to death recipient but unlink failed: "
            "DEAD_OBJECT";
    const Case cases[] = {
            {"the recipient kept", nullptr, {"died A", "unlinked A"}, {refused}},
            {"unlinked inside onBinderDied",
             [this] { EXPECT_EQ(unlink(&a), STATUS_DEAD_OBJECT); },
             {"died A", "> unlink", "< unlink", "unlinked A"},
             {refused, "W: Unlinking to dead binder resulted in: -2"}},
            {"the recipient deleted inside onBinderDied",
             [this] { recipient.set(nullptr); },
             {"died A", "unlinked A"},
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (recipient.get() == nullptr) {
            recipient.set(AIBinder_DeathRecipient_new(died));
            AIBinder_DeathRecipient_setOnUnlinked(recipient.get(), unlinked);
        }
        running = startService();
        binder = lookUpBinder();
        ASSERT_EQ(link(&a), STATUS_OK);
        events.seen.clear();
        takeLog();
        gInsideDied = c.insideDied;
        host::binder::killProcess(running.process);
        host::binder::waitUntilIdle();
        gInsideDied = nullptr;
        EXPECT_EQ(events.get(), c.events);
        EXPECT_EQ(takeLog(), c.log);
    }
}

// The same recipient and cookie linked twice to one proxy: the first delivery's own unlink takes
// the newer link out (its onUnlinked runs inside it), so onBinderDied comes once; the first link
// stays with its recipient until the recipient goes.
TEST_F(UnlinkedTest, TheSameCookieLinkedTwiceIsNotifiedOnce) {
    ASSERT_EQ(link(&a), STATUS_OK);
    ASSERT_EQ(link(&a), STATUS_OK);
    std::vector<std::string> linkLines = takeLog();
    if (host::binder::platformLevel() >= 35) {
        EXPECT_EQ(linkLines, std::vector<std::string>{
                                     "E: Attempting to AIBinder_linkToDeath with the same cookie "
                                     "with an onUnlink callback. This will cause the onUnlinked "
                                     "callback to be called multiple times with the same cookie, "
                                     "which is usually not intended."});
    } else {
        EXPECT_TRUE(linkLines.empty());
    }
    events.seen.clear();
    host::binder::killProcess(running.process);
    host::binder::waitUntilIdle();
    EXPECT_EQ(events.get(), (std::vector<std::string>{"died A", "unlinked A"}));
    EXPECT_EQ(takeLog(),
              std::vector<std::string>{"E: unlinkToDeath: removed reference to death recipient "
                                       "but unlink failed: DEAD_OBJECT"});
    // Told, the first link no longer matches an unlink.
    EXPECT_EQ(unlink(&a), STATUS_NAME_NOT_FOUND);
    recipient.set(nullptr);
    EXPECT_EQ(events.get(), (std::vector<std::string>{"died A", "unlinked A", "> unlink",
                                                      "< unlink", "unlinked A"}));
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
