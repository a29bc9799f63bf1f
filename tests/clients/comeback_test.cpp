// Records that a recovery could not replay come back on their own once the service is
// registered again, for a process that never calls again; the same for every watched client.
#include <VokClient.h>
#include <gmock/gmock.h>
#include <host/pause.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client_table.h"
#include "client_test.h"
#include "library_locks.h"
#include "waiting_caller.h"

namespace vok::test {
namespace {

using host::device::Device;
using host::device::Service;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ComebackTest : public ClientTest, public ::testing::WithParamInterface<Client> {
  protected:
    const Client& client() const { return GetParam(); }
    std::vector<std::string> lines() const { return timelineOf(client().tag); }
    std::string info(const std::string& text) const { return infoLine(client().tag, text); }
    std::string registeredLine() const { return info(client().registered); }
    // Registered, then the service dies and stays away past the look-ups.
    void registerAndOutlast() {
        ASSERT_TRUE(client().registerOne(library(), device()));
        ASSERT_TRUE(device().kill(client().service));
        std::vector<std::string> seen = lines();
        ASSERT_FALSE(seen.empty());
        ASSERT_EQ(seen.back(), info(std::string(client().recover) + " -"));
        device().clearCapture();
    }
    size_t count(const std::vector<std::string>& seen, const std::string& line) const {
        return static_cast<size_t>(std::count(seen.begin(), seen.end(), line));
    }
    // What was captured shows `registered` registration lines and one replay, and the callable
    // is reached again.
    void expectOneReplay(size_t registered) {
        std::vector<std::string> seen = lines();
        EXPECT_EQ(count(seen, registeredLine()), registered);
        EXPECT_EQ(count(seen, info(std::string(client().recover) + " +")), 1u);
        device().clearCapture();
        EXPECT_EQ(client().deliver(device()), 1);
    }
};

TEST_P(ComebackTest, LateServiceGetsTheRecordsWithoutAnyCall) {
    registerAndOutlast();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    std::vector<std::string> seen = lines();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], registeredLine());
    EXPECT_EQ(seen[1], info(std::string(client().recover) + " +"));
    EXPECT_EQ(seen.back(), info(std::string(client().recover) + " -"));
    EXPECT_EQ(count(seen, registeredLine()), 1u);

    device().clearCapture();
    EXPECT_EQ(client().deliver(device()), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre(client().delivered));
}

// A binder of another interface under the name is a registration too, but the replay it starts
// finds no service and keeps the records for the next one.
TEST_P(ComebackTest, ReplayThatFailsAgainWaitsForTheNextRegistration) {
    registerAndOutlast();
    device().impostor(client().service);
    waitIdle();
    std::vector<std::string> seen = lines();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), registeredLine());
    EXPECT_EQ(count(seen, info("remain rery getService count: 0")), 1u);

    device().clearCapture();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    seen = lines();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), registeredLine());
    EXPECT_EQ(count(seen, info("remain rery getService count: 19")), 0u);
    EXPECT_EQ(client().deliver(device()), 1);
}

// Records brought back by a recovery wait for nothing: later registrations are ignored and a
// restart recovers once, through the death.
TEST_P(ComebackTest, RegistrationWithNothingWaitingWritesNothing) {
    ASSERT_TRUE(client().registerOne(library(), device()));
    ASSERT_TRUE(device().kill(client().service));
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    device().clearCapture();

    ASSERT_TRUE(device().restart(client().service));
    std::vector<std::string> seen = lines();
    EXPECT_EQ(count(seen, registeredLine()), 0u);
    EXPECT_EQ(count(seen, info(std::string(client().recover) + " +")), 1u);
}

// The registration is noticed while a call that connects holds the client's lock: the call
// replays, and the notification, let in after it, writes nothing.
TEST_P(ComebackTest, NotificationThatWaitsForAReplayingCallWritesNothing) {
    registerAndOutlast();
    // Counted as registered once the call's first look-up has failed.
    ASSERT_TRUE(device().start(client().service, 1));
    host::pause::atPause(1, [] {
        // The notification now waits for the lock this call holds.
        locks::waitForBlockedLocker([] { return false; });
    });
    EXPECT_EQ(client().call(library()), 0);
    waitIdle();
    expectOneReplay(0);
}

// A call made while the notification's replay holds the lock waits for it, then uses the wrapper
// it connected and replays nothing again; a second registration meanwhile finds nothing waiting.
TEST_P(ComebackTest, CallDuringTheNotificationsReplayWaitsAndReplaysNothing) {
    registerAndOutlast();
    WaitingCaller caller([this] { return client().call(library()); });
    // The impostor's registration starts a replay that polls; at its first pause a call comes
    // in, and the real service is registered.
    host::pause::atPause(1, [&] {
        caller.start();
        device().start(client().service);
    });
    device().impostor(client().service);
    waitIdle();
    EXPECT_EQ(caller.result(), 0);
    expectOneReplay(1);
}

// A request the service manager refuses is an ERROR line, not an end: the next recovery that
// cannot reconnect asks again, and that registration brings the records back.
TEST_P(ComebackTest, RefusedRequestIsMadeAgainAtTheNextFailedRecovery) {
    const std::string instance = host::device::instanceName(client().service);
    const std::string refused = errorLine(client().tag, client().refused);
    host::binder::refuseServiceNotifications(instance, true);
    ASSERT_TRUE(client().registerOne(library(), device()));
    ASSERT_TRUE(device().kill(client().service));
    EXPECT_EQ(count(lines(), refused), 1u);
    device().clearCapture();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    EXPECT_THAT(lines(), IsEmpty());
    // A call brings them back instead.
    EXPECT_EQ(client().call(library()), 0);

    host::binder::refuseServiceNotifications(instance, false);
    ASSERT_TRUE(device().kill(client().service));
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    std::vector<std::string> seen = lines();
    EXPECT_EQ(count(seen, refused), 0u);
    EXPECT_EQ(count(seen, registeredLine()), 1u);
    device().clearCapture();
    EXPECT_EQ(client().deliver(device()), 1);
}

TEST_P(ComebackTest, NothingComesBackAfterUnload) {
    registerAndOutlast();
    library().unload();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    EXPECT_THAT(device().timeline(), IsEmpty());
}

// Unloading while the notification's replay runs waits for it; nothing of the library runs
// after it.
TEST_P(ComebackTest, UnloadDuringTheReplayWaitsForIt) {
    registerAndOutlast();
    std::thread unloader;
    host::pause::atPause(1, [&] { unloader = std::thread([this] { library().unload(); }); });
    device().impostor(client().service);
    waitIdle();
    unloader.join();
    std::vector<std::string> seen = lines();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), info(std::string(client().recover) + " -"));

    device().clearCapture();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    EXPECT_THAT(device().timeline(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Clients, ComebackTest, ::testing::ValuesIn(clients()),
                         [](const ::testing::TestParamInfo<Client>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test
