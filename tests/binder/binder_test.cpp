// The simulated binder world behaves like binder where the library depends on it: separate
// processes and binder threads, proxies, reference counts, deaths and failed transactions.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

using host::binder::hostProcess;
using host::binder::waitUntilIdle;

// Adds nothing to the shared fixture; it names the suite for this file and is the base of
// DeathTest.
class BinderTest : public BinderWorldTest {};

TEST_F(BinderTest, CallRunsOnABinderThreadOfTheServiceProcess) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    // The simulated processes share one address space, yet the lookup must hand out a proxy and
    // not the service object itself.
    EXPECT_TRUE(ao->isRemote());
    int32_t ret = 0;
    ndk::ScopedAStatus status = ao->init("abc", &ret);
    ASSERT_TRUE(status.isOk()) << status.getDescription();
    EXPECT_EQ(ret, 3);
    // The service writes lastPlace on its own binder thread, so it is read under the service's
    // mutex.
    std::lock_guard<std::mutex> lock(running.service->mutex);
    EXPECT_EQ(running.service->lastPlace.process, running.process);
    EXPECT_NE(running.service->lastPlace.thread, std::this_thread::get_id());
}

TEST_F(BinderTest, StatusesCrossTheProcessBoundary) {
    struct Case {
        const char* command;
        binder_exception_t exception;
        int32_t serviceSpecific;
        int32_t ret;
    };
    // The -1 in the failing rows is the caller's own starting value: a call that returns an error
    // status must leave the output argument untouched.
    const Case cases[] = {{"ok", EX_NONE, 0, 5},
                          {"fail", EX_ILLEGAL_STATE, 0, -1},
                          {"specific", EX_SERVICE_SPECIFIC, 7, -1}};
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Set anew for each row, so that the 5 from the "ok" row cannot carry over into the
        // failing ones.
        int32_t ret = -1;
        ndk::ScopedAStatus status = ao->runCommandWithParams(c.command, "", &ret);
        EXPECT_EQ(status.getExceptionCode(), c.exception);
        EXPECT_EQ(status.getServiceSpecificError(), c.serviceSpecific);
        EXPECT_EQ(ret, c.ret);
    }
}

TEST_F(BinderTest, CallbackObjectArrivesAsOneProxyAndIsCalledOnAHostBinderThread) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    auto listener = ndk::SharedRefBase::make<TestListener>();
    int32_t ret = -1;
    // The same listener is sent twice on purpose; the two references that arrive are compared
    // below.
    ASSERT_TRUE(ao->registerListener(listener, 1, 2, 3, &ret).isOk());
    ASSERT_TRUE(ao->registerListener(listener, 1, 2, 3, &ret).isOk());
    std::vector<std::shared_ptr<IAOServiceListener>> received;
    {
        std::lock_guard<std::mutex> lock(running.service->mutex);
        received = running.service->listeners;
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0]->isRemote());
    // One proxy per process and object.
    EXPECT_EQ(received[0]->asBinder().get(), received[1]->asBinder().get());
    // The proxy in the service and the local object in the host are different AIBinder pointers,
    // but they stand for one object and so share one id.
    EXPECT_EQ(host::binder::objectId(received[0]->asBinder().get()),
              host::binder::objectId(listener->asBinder().get()));

    // Runs in the service process, so the calls travel from there back to the host. The lambda
    // holds its own reference to the proxy, which lets the test clear its copies straight after
    // posting.
    host::binder::postToProcess(running.process, [remote = received[0]] {
        PipelineHidlResult result;
        result.resultValue = 1;
        result.resultData = "done";
        remote->onPipelineDone(result);
        remote->onError(-4);
    });
    received.clear();
    // The callbacks run on other threads; without this wait the checks below could look before
    // they had arrived.
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(listener->mutex);
    EXPECT_EQ(listener->results, std::vector<std::string>{"done"});
    EXPECT_EQ(listener->errors, std::vector<int32_t>{-4});
    EXPECT_EQ(listener->lastPlace.process, hostProcess());
    EXPECT_NE(listener->lastPlace.thread, std::this_thread::get_id());
}

// The service manager looks up by name alone, so a listener can be registered under the service's
// name. The interface check happens in fromBinder, which returns null on a mismatch.
TEST_F(BinderTest, FromBinderRefusesABinderOfAnotherInterface) {
    auto impostor = host::binder::createProcess("impostor");
    std::shared_ptr<TestListener> foreign;
    // The listener has to be created inside the other process to belong to it; the host then
    // receives a proxy for it.
    host::binder::runInProcess(impostor, [&] {
        foreign = ndk::SharedRefBase::make<TestListener>();
        EXPECT_EQ(AServiceManager_addService(foreign->asBinder().get(), kAoInstance.c_str()),
                  EX_NONE);
    });
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ASSERT_NE(binder.get(), nullptr);
    EXPECT_EQ(IAOService::fromBinder(binder), nullptr);
    // The refusal above leaves the binder usable: the same one is still accepted as the interface
    // it really has.
    EXPECT_NE(IAOServiceListener::fromBinder(binder), nullptr);
}

// Death notifications, recorded by a plain function as the platform calls it.
struct DeathLog {
    // Guards the fields below, since notifications arrive on binder threads while the test thread
    // reads.
    std::mutex mutex;
    std::vector<void*> cookies;
    std::vector<Place> places;
    // Optional work done from inside the notification.
    AIBinder* unlinkBinder = nullptr;
    // When set, recordDeath unlinks and deletes this recipient and then clears the pointer. Left
    // null, notifications are just recorded.
    AIBinder_DeathRecipient* recipient = nullptr;
    binder_status_t unlinkStatus = STATUS_OK;
};
// The notification function is plain and receives nothing but its cookie, which these tests use to
// tell links apart, so the log is reached through this global. It is valid from DeathTest's SetUp
// to its TearDown.
DeathLog* gDeaths = nullptr;

// Holds the log's mutex throughout, including while it unlinks and deletes. A test must therefore
// not wait for notifications while it holds that mutex.
void recordDeath(void* cookie) {
    std::lock_guard<std::mutex> lock(gDeaths->mutex);
    gDeaths->cookies.push_back(cookie);
    gDeaths->places.push_back(here());
    if (gDeaths->recipient != nullptr) {
        // The library unlinks and deletes the recipient from inside its own notification.
        gDeaths->unlinkStatus =
                AIBinder_unlinkToDeath(gDeaths->unlinkBinder, gDeaths->recipient, cookie);
        AIBinder_DeathRecipient_delete(gDeaths->recipient);
        // Cleared so that a later notification does not delete the recipient again, and so that
        // the test can see this branch has run.
        gDeaths->recipient = nullptr;
    }
}

class DeathTest : public BinderTest {
  protected:
    void SetUp() override {
        BinderTest::SetUp();
        gDeaths = &deaths;
    }
    void TearDown() override {
        // The base goes first, while gDeaths still points at the log; a notification that arrives
        // during its teardown would otherwise go through a null pointer.
        BinderTest::TearDown();
        gDeaths = nullptr;
    }
    DeathLog deaths;
};

TEST_F(DeathTest, DeliveredOnceWithItsCookieOnAHostBinderThread) {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(recordDeath));
    // Only the addresses of these variables matter. They tell the two links apart although both
    // use the same recipient.
    int cookieA = 0;
    int cookieB = 0;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &cookieA), STATUS_OK);
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &cookieB), STATUS_OK);
    EXPECT_TRUE(AIBinder_isAlive(binder.get()));

    host::binder::killProcess(running.process);
    // The second kill is deliberate: a process that is already dead must not produce a second
    // round of notifications.
    host::binder::killProcess(running.process);
    waitUntilIdle();

    std::lock_guard<std::mutex> lock(deaths.mutex);
    // Each link once, in the order they were made, one after another on one binder thread.
    EXPECT_EQ(deaths.cookies, (std::vector<void*>{&cookieA, &cookieB}));
    ASSERT_EQ(deaths.places.size(), 2u);
    EXPECT_EQ(deaths.places[0].process, hostProcess());
    EXPECT_NE(deaths.places[0].thread, std::this_thread::get_id());
    EXPECT_EQ(deaths.places[1].thread, deaths.places[0].thread);
    EXPECT_FALSE(AIBinder_isAlive(binder.get()));
    // A delivered notification took its link with it; new links are refused.
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient.get(), &cookieA),
              STATUS_NAME_NOT_FOUND);
    EXPECT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &cookieA), STATUS_DEAD_OBJECT);
}

TEST_F(DeathTest, RecipientMayUnlinkAndDeleteItselfInsideItsNotification) {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    // A raw pointer, because recordDeath deletes the recipient. A scoped owner would delete it a
    // second time.
    AIBinder_DeathRecipient* recipient = AIBinder_DeathRecipient_new(recordDeath);
    int cookie = 0;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &cookie), STATUS_OK);
    {
        std::lock_guard<std::mutex> lock(deaths.mutex);
        // Arms the unlink and delete inside recordDeath. This has to be done before the kill,
        // since the notification may run at any moment after it.
        deaths.unlinkBinder = binder.get();
        deaths.recipient = recipient;
    }
    host::binder::killProcess(running.process);
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(deaths.mutex);
    EXPECT_EQ(deaths.cookies, std::vector<void*>{&cookie});
    EXPECT_EQ(deaths.recipient, nullptr);
    // Inside the notification an unlink reports a dead object. Once delivery is over the same call
    // reports STATUS_NAME_NOT_FOUND, as the test of delivered notifications shows.
    EXPECT_EQ(deaths.unlinkStatus, STATUS_DEAD_OBJECT);
}

TEST_F(DeathTest, UnlinkedOrDeletedRecipientsAreNotNotified) {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::ScopedAIBinder_DeathRecipient unlinked(AIBinder_DeathRecipient_new(recordDeath));
    // Held as a raw pointer because the test deletes it by hand before the kill.
    AIBinder_DeathRecipient* deleted = AIBinder_DeathRecipient_new(recordDeath);
    int cookie = 0;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), unlinked.get(), &cookie), STATUS_OK);
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), deleted, &cookie), STATUS_OK);
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), unlinked.get(), &cookie), STATUS_OK);
    // This one is still linked when it is deleted; deleting the recipient must be enough to cancel
    // its notification.
    AIBinder_DeathRecipient_delete(deleted);
    host::binder::killProcess(running.process);
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(deaths.mutex);
    EXPECT_TRUE(deaths.cookies.empty());
}

TEST_F(DeathTest, HeldNotificationsWaitForRelease) {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(recordDeath));
    int cookie = 0;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &cookie), STATUS_OK);
    host::binder::setDeathNotificationsHeld(true);
    host::binder::killProcess(running.process);
    // Returns even though a notification is being held, so the empty log below means it was held
    // back and not that it was merely late.
    waitUntilIdle();
    {
        std::lock_guard<std::mutex> lock(deaths.mutex);
        EXPECT_TRUE(deaths.cookies.empty());
    }
    // Until the notification arrives this process does not know: a new link still succeeds
    // and is notified too.
    EXPECT_TRUE(AIBinder_isAlive(binder.get()));
    int later = 0;
    EXPECT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &later), STATUS_OK);
    host::binder::releaseDeathNotifications();
    waitUntilIdle();
    EXPECT_FALSE(AIBinder_isAlive(binder.get()));
    std::lock_guard<std::mutex> lock(deaths.mutex);
    // Both links are notified, in the order they were made, although the second was made after the
    // process had died.
    EXPECT_EQ(deaths.cookies, (std::vector<void*>{&cookie, &later}));
}

TEST_F(DeathTest, UnlinkBeforeTheNotificationArrivesCancelsIt) {
    RunningService running = startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(recordDeath));
    int cookie = 0;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), &cookie), STATUS_OK);
    // Holding fixes the order as death, unlink, delivery. Without it the notification could arrive
    // before the unlink, which would then fail.
    host::binder::setDeathNotificationsHeld(true);
    host::binder::killProcess(running.process);
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient.get(), &cookie), STATUS_OK);
    host::binder::releaseDeathNotifications();
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(deaths.mutex);
    EXPECT_TRUE(deaths.cookies.empty());
}

// Walks one recipient through the link results: refused on a local object, accepted on a remote
// one whose death is not yet known here, refused once that death has been delivered.
TEST_F(DeathTest, LinkStatuses) {
    RunningService running = startService();
    ndk::SpAIBinder remote(AServiceManager_checkService(kAoInstance.c_str()));
    auto local = ndk::SharedRefBase::make<TestListener>();
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(recordDeath));
    int cookie = 0;
    // A local object lives in this very process and would die along with it, so there is no death
    // to be told of.
    EXPECT_EQ(AIBinder_linkToDeath(local->asBinder().get(), recipient.get(), &cookie),
              STATUS_INVALID_OPERATION);
    host::binder::killProcess(running.process);
    waitUntilIdle();
    // Without a link this process was never told: a link now succeeds and is notified at once.
    EXPECT_TRUE(AIBinder_isAlive(remote.get()));
    EXPECT_EQ(AIBinder_linkToDeath(remote.get(), recipient.get(), &cookie), STATUS_OK);
    waitUntilIdle();
    EXPECT_EQ(AIBinder_linkToDeath(remote.get(), recipient.get(), &cookie), STATUS_DEAD_OBJECT);
    EXPECT_EQ(AIBinder_unlinkToDeath(remote.get(), recipient.get(), &cookie),
              STATUS_NAME_NOT_FOUND);
    std::lock_guard<std::mutex> lock(deaths.mutex);
    // Of the three attempts to link, one succeeded, so there is exactly one notification.
    EXPECT_EQ(deaths.cookies, std::vector<void*>{&cookie});
}

TEST_F(BinderTest, TransactionInFlightFailsWhenTheServiceDies) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    ndk::ScopedAStatus inFlight;
    // The call stays inside the service until release(), so it needs a thread of its own while the
    // test kills the process.
    std::thread caller([&] {
        int32_t ret = 0;
        inFlight = ao->registerPipelineWithParams(1, "p", &ret);
    });
    // Makes sure the call is already running in the service. A kill before that would test a call
    // to a dead service, which is the later case below.
    running.service->waitEntered();
    host::binder::killProcess(running.process);
    // The caller comes back although the service method has not been released: the death alone
    // ends its wait. Joining also makes it correct to read inFlight from this thread.
    caller.join();
    // The exception code says that the transport failed and not the service; the reason is in the
    // status beneath it.
    EXPECT_EQ(inFlight.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(inFlight.getStatus(), STATUS_DEAD_OBJECT);

    int32_t ret = 0;
    ndk::ScopedAStatus later = ao->init("x", &ret);
    EXPECT_EQ(later.getStatus(), STATUS_DEAD_OBJECT);
    // The service method is still waiting at this point; it has to be let go before waiting for
    // the world to become idle.
    running.service->release();
    waitUntilIdle();
}

TEST_F(BinderTest, ReferencesHeldByADyingProcessAreReleased) {
    RunningService running = startService();
    std::shared_ptr<IAOService> ao = lookUp();
    ASSERT_NE(ao, nullptr);
    std::atomic<int> destroyed{0};
    // A baseline, so that the counts below do not depend on other objects the host may already
    // own.
    size_t before = host::binder::liveLocalObjects(hostProcess());
    {
        // The inner scope drops the test's own reference at its end. The listener counts its
        // destruction in the variable passed to it.
        auto listener = ndk::SharedRefBase::make<TestListener>(&destroyed);
        int32_t ret = 0;
        ASSERT_TRUE(ao->registerListener(listener, 1, 2, 3, &ret).isOk());
    }
    // Only the service's reference keeps it alive now.
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(host::binder::liveLocalObjects(hostProcess()), before + 1);
    host::binder::killProcess(running.process);
    // The dead process's references are let go as part of work that has to settle first, so the
    // counts are checked after this wait.
    waitUntilIdle();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(host::binder::liveLocalObjects(hostProcess()), before);
}

TEST_F(BinderTest, ServiceManagerKeepsTheManifestApartFromRegistrations) {
    const std::string other = "vendor.test.IOther/default";
    EXPECT_TRUE(AServiceManager_isDeclared(kAoInstance.c_str()));
    EXPECT_FALSE(AServiceManager_isDeclared(other.c_str()));
    // Declared but not registered yet, so the lookup finds nothing.
    EXPECT_EQ(AServiceManager_checkService(kAoInstance.c_str()), nullptr);

    // The opposite case: a service can be registered and found without being declared, and
    // registering it does not declare it.
    RunningService registeredUndeclared = startService(other);
    ndk::SpAIBinder found(AServiceManager_checkService(other.c_str()));
    EXPECT_NE(found.get(), nullptr);
    EXPECT_FALSE(AServiceManager_isDeclared(other.c_str()));

    RunningService running = startService();
    // The next two lookups miss although the service is registered; the ones after them find it
    // again.
    host::binder::hideFromLookups(kAoInstance, 2);
    EXPECT_EQ(AServiceManager_checkService(kAoInstance.c_str()), nullptr);
    EXPECT_EQ(AServiceManager_checkService(kAoInstance.c_str()), nullptr);
    int hookRuns = 0;
    // The hook fires for a single lookup: two follow, and the count stays at 1.
    host::binder::onNextLookup(kAoInstance, [&] { ++hookRuns; });
    ndk::SpAIBinder first(AServiceManager_checkService(kAoInstance.c_str()));
    ndk::SpAIBinder second(AServiceManager_checkService(kAoInstance.c_str()));
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(hookRuns, 1);

    // A dying process's registrations disappear; the manifest stays.
    host::binder::killProcess(running.process);
    waitUntilIdle();
    EXPECT_EQ(AServiceManager_checkService(kAoInstance.c_str()), nullptr);
    EXPECT_TRUE(AServiceManager_isDeclared(kAoInstance.c_str()));
    host::binder::undeclareInstance(kAoInstance);
    EXPECT_FALSE(AServiceManager_isDeclared(kAoInstance.c_str()));
}

// Although startService registers a service, no line for that is expected, because the
// registration comes from the service process and not from the host.
TEST_F(BinderTest, TraceRecordsHostCallsOnly) {
    std::vector<std::string> lines;
    std::mutex mutex;
    // The sink takes a lock because calls may be traced from more than one thread.
    host::binder::setTraceSink([&](const host::binder::TraceCall& call) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(call.name + "(" + call.args + ") = " + call.result);
    });
    RunningService running = startService();  // registers from the service process
    // The result is ignored; the call is made for the line it leaves in the trace.
    AServiceManager_isDeclared(kAoInstance.c_str());
    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
    // Removed before the test reads the lines, and before the locals that the sink captures by
    // reference go out of scope.
    host::binder::setTraceSink(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    // A binder result is shown as its interface descriptor and not as a pointer, which keeps the
    // expected text the same from run to run.
    const std::vector<std::string> expected = {
            "AServiceManager_isDeclared(\"" + kAoInstance + "\") = true",
            "AServiceManager_checkService(\"" + kAoInstance + "\") = " + IAOService::descriptor,
    };
    EXPECT_EQ(lines, expected);
}

// A raw class shows that oneway calls do not wait for the callee.
struct RawState {
    std::mutex mutex;
    std::condition_variable changed;
    // The gate: the handler does not finish any call until this is true.
    bool release = false;
    // Calls finished so far. As the codes are sent as 1, 2, 3, the next one in order must be calls
    // + 1.
    int calls = 0;
};
// The class callbacks are plain functions without captures, and the object is created with null
// user data, so the handler reaches its state through this pointer.
RawState* gRaw = nullptr;

TEST_F(BinderTest, OnewayCallsDoNotWaitAndRunInOrder) {
    RawState state;
    gRaw = &state;
    // Classes live for the whole program.
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "test.IRaw", [](void* args) { return args; }, [](void*) {},
            [](AIBinder*, transaction_code_t code, const AParcel*, AParcel*) -> binder_status_t {
                std::unique_lock<std::mutex> lock(gRaw->mutex);
                // If the oneway calls did wait for the handler, the sending loop would hang here,
                // because the gate is opened after that loop.
                gRaw->changed.wait(lock, [] { return gRaw->release; });
                // Checks the order: code 1 must find 0 finished calls, code 2 must find 1 and code
                // 3 must find 2.
                EXPECT_EQ(static_cast<int>(code), gRaw->calls + 1);
                ++gRaw->calls;
                return STATUS_OK;
            });
    auto process = host::binder::createProcess("raw", 4);
    host::binder::runInProcess(process, [&] {
        ndk::SpAIBinder object(AIBinder_new(clazz, nullptr));
        EXPECT_EQ(AServiceManager_addService(object.get(), "test.IRaw/default"), EX_NONE);
    });
    ndk::SpAIBinder proxy(AServiceManager_checkService("test.IRaw/default"));
    // A proxy needs its class before a transaction can be prepared on it.
    ASSERT_TRUE(AIBinder_associateClass(proxy.get(), clazz));
    for (transaction_code_t code = 1; code <= 3; ++code) {
        AParcel* in = nullptr;
        AParcel* out = nullptr;
        ASSERT_EQ(AIBinder_prepareTransaction(proxy.get(), &in), STATUS_OK);
        // The transaction takes ownership of the input parcel, so the test does not free it. The
        // reply belongs to the caller and is wrapped for that reason.
        EXPECT_EQ(AIBinder_transact(proxy.get(), code, &in, &out, FLAG_ONEWAY), STATUS_OK);
        // Back at once, with an empty reply.
        ndk::ScopedAParcel reply(out);
        ASSERT_NE(reply.get(), nullptr);
        EXPECT_EQ(AParcel_getDataSize(reply.get()), 0);
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // All three sends have returned and no call has finished, which is the proof that the
        // sender did not wait.
        EXPECT_EQ(state.calls, 0);
        state.release = true;
        state.changed.notify_all();
    }
    // Lets the three queued calls finish while state, a local variable they use through gRaw,
    // still exists.
    waitUntilIdle();
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_EQ(state.calls, 3);
    gRaw = nullptr;
}

}  // namespace
}  // namespace binder_test
