// What the fake services record, answer, keep and call back.
#include <gmock/gmock.h>
#include <host/device_test.h>

#include <functional>

#include "support.h"

namespace vok::test {
namespace {

using host::device::Answer;
using host::device::DeviceTest;
using host::device::DruvoClient;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the four fake services through their generated proxies and checks what each call records,
// what it answers, and which callbacks the fake keeps and calls. A test calls a service member,
// steers or inspects the fake through device(), and reads what its listeners heard from the shared
// journal, after waitIdle() where callbacks may still be on their way. Answers, kept listeners and
// the nested switch go away with a restart, while the Druvo capabilities and handle start carry
// over. A restart also leaves the proxy member pointing at the dead instance, so a test that goes
// on calling the service must connect again.
class Services : public DeviceTest {
  protected:
    // The base set-up comes first because connect() does not wait for a service: the lookup only
    // finds what is registered at that moment.
    void SetUp() override {
        DeviceTest::SetUp();
        aoService = connect<ao::IAOService>(Service::Ao);
        druvoService = connect<druvo::IDRUVOService>(Service::Druvo);
        motionService = connect<motion::IMotion>(Service::Motion);
        faceService = connect<face::IBiometricsFaceRecognize>(Service::Face);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the four
        // proxies without null checks.
        ASSERT_TRUE(aoService && druvoService && motionService && faceService);
    }

    // Binder objects manage their own reference count and have to be created with
    // SharedRefBase::make. Listeners made here share one journal, so the name is what tells their
    // lines apart.
    template <typename Listener>
    std::shared_ptr<Listener> listener(const std::string& name) {
        return ndk::SharedRefBase::make<Listener>(name, &journal);
    }

    // A call's outcome: the status and the int32 the service answered.
    struct Outcome {
        binder_exception_t exception;
        // Stays 0 unless the exception is EX_SERVICE_SPECIFIC.
        int32_t serviceSpecific;
        // The caller's out parameter. After a failed call it still holds whatever the caller put
        // there, which the tests use to see that nothing was written.
        int32_t result;
    };
    static Outcome outcome(const ndk::ScopedAStatus& status, int32_t result) {
        return {status.getExceptionCode(), status.getServiceSpecificError(), result};
    }

    // Reduces the capabilities to their client types, keeping order and duplicates, so a list set
    // as 7, 7 comes back as 7, 7.
    std::vector<int32_t> capabilityTypes() {
        std::vector<druvo::DRUVOCapability> capabilities;
        EXPECT_TRUE(druvoService->getCapabilities(&capabilities).isOk());
        std::vector<int32_t> types;
        for (const auto& capability : capabilities) types.push_back(capability.clientType);
        return types;
    }
    // Registers a client that the service is expected to accept and returns the handle it was
    // given. The result starts at -1, so an answer that was not written fails the check for 0.
    int64_t registerDruvo(const std::shared_ptr<DruvoListener>& callback, int32_t type) {
        druvo::DRUVOClientHandleType handle;
        int32_t result = -1;
        EXPECT_TRUE(druvoService->registerClient(callback, type, "0", &handle, &result).isOk());
        EXPECT_EQ(result, 0);
        return handle.handle;
    }

    // Declared before the proxies and so destroyed after them. The listeners hold a bare pointer
    // to it.
    Journal journal;
    std::shared_ptr<ao::IAOService> aoService;
    std::shared_ptr<druvo::IDRUVOService> druvoService;
    std::shared_ptr<motion::IMotion> motionService;
    std::shared_ptr<face::IBiometricsFaceRecognize> faceService;
};

// The rows run in order and depend on it. A listener gets its label when a service first receives
// it, and the count is shared by the services: l1 goes to Ao and becomes L1, l2 to Druvo as L2, l3
// to Motion as L3. Moving a registration row changes the expected labels.
TEST_F(Services, EveryCallIsRecordedInItsExactFormat) {
    auto l1 = listener<AoListener>("a");
    auto l2 = listener<DruvoListener>("d");
    auto l3 = listener<MotionListener>("m");
    int32_t r = 0;
    druvo::DRUVOClientHandleType handle;
    // Filled in by hand, not obtained from registerClient: the call is recorded with the handle it
    // was passed.
    druvo::DRUVOClientHandleType five;
    five.handle = 5;
    std::vector<druvo::DRUVOCapability> capabilities;
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    // Raw strings keep the backslashes literal. In the escaping row a quote, backslash, newline
    // and tab get their short escapes, and the byte 0x01, which has none, is written as three
    // octal digits.
    const Case cases[] = {
            {[&] { aoService->init("3", &r); }, R"(svc ao init("3"))"},
            {[&] { aoService->registerListener(l1, 3, 1, 2, &r); },
             "svc ao registerListener(L1, 3, 1, 2)"},
            {[&] { aoService->registerPipelineWithParams(3, "P3", &r); },
             R"(svc ao registerPipelineWithParams(3, "P3"))"},
            {[&] { aoService->runCommandWithParams("c", "p", &r); },
             R"(svc ao runCommandWithParams("c", "p"))"},
            {[&] { aoService->unregisterListener(3, 1, &r); }, "svc ao unregisterListener(3, 1)"},
            {[&] { aoService->registerListener(nullptr, -1, 0, 0, &r); },
             "svc ao registerListener(null, -1, 0, 0)"},
            {[&] { aoService->init("q\"b\\s\n\t\x01", &r); }, R"(svc ao init("q\"b\\s\n\t\001"))"},
            {[&] { druvoService->getCapabilities(&capabilities); }, "svc druvo getCapabilities()"},
            {[&] { druvoService->registerClient(l2, 3, "0", &handle, &r); },
             R"(svc druvo registerClient(L2, 3, "0"))"},
            {[&] { druvoService->sendCommonData(1, 2, &r); }, "svc druvo sendCommonData(1, 2)"},
            {[&] { druvoService->sendCommonData(-1, INT32_MIN, &r); },
             "svc druvo sendCommonData(-1, -2147483648)"},
            {[&] { druvoService->unregisterClient(five, &r); }, "svc druvo unregisterClient(5)"},
            {[&] { motionService->registerCallback(l3, &r); }, "svc motion registerCallback(L3)"},
            {[&] { motionService->startMotionReco(5, -1, 0, &r); },
             "svc motion startMotionReco(5, -1, 0)"},
            {[&] { motionService->stopMotionReco(5, &r); }, "svc motion stopMotionReco(5)"},
            {[&] {
                 motionService->sendInfoToMotion(5, {1, 2}, &r);
             },
             "svc motion sendInfoToMotion(5, [1, 2])"},
            {[&] { motionService->sendInfoToMotion(0, {}, &r); },
             "svc motion sendInfoToMotion(0, [])"},
            {[&] { motionService->reserved9(&r); }, "svc motion reserved9()"},
            {[&] {
                 // Bytes are written as unsigned numbers, so 255 must not turn into -1.
                 faceService->sendCommand(3, {1, 2, 255}, &r);
             },
             "svc face sendCommand(3, [1, 2, 255])"},
            {[&] { faceService->reserved15(&r); }, "svc face reserved15()"},
    };
    for (const Case& c : cases) {
        // Clearing before each call lets ElementsAre with a single line prove that the call
        // recorded exactly one line. The labels survive the clearing, otherwise L2 and L3 could
        // not appear further down the table.
        device().clearCapture();
        c.call();
        EXPECT_THAT(serviceCalls(), ElementsAre(c.line));
    }
}

// Each operation of each service, called with arguments its fake accepts.
struct Operation {
    Service service;
    std::string name;
    std::function<ndk::ScopedAStatus(int32_t*)> call;
};

// Runs each listed operation under each setting, then once more after a reset. Operations without
// a settable int32 answer are not in the table: getCapabilities has no such result, and setAnswer
// refuses the reserved ones.
TEST_F(Services, EveryOperationAnswersAsSet) {
    auto l = listener<AoListener>("a");
    auto d = listener<DruvoListener>("d");
    auto m = listener<MotionListener>("m");
    // Written by the registerClient row and passed back by the unregisterClient row.
    druvo::DRUVOClientHandleType handle;
    const Operation operations[] = {
            {Service::Ao, "init", [&](int32_t* r) { return aoService->init("", r); }},
            {Service::Ao, "registerListener",
             [&](int32_t* r) { return aoService->registerListener(l, 1, 1, 1, r); }},
            {Service::Ao, "registerPipelineWithParams",
             [&](int32_t* r) { return aoService->registerPipelineWithParams(1, "", r); }},
            {Service::Ao, "runCommandWithParams",
             [&](int32_t* r) { return aoService->runCommandWithParams("", "", r); }},
            {Service::Ao, "unregisterListener",
             [&](int32_t* r) { return aoService->unregisterListener(1, 1, r); }},
            {Service::Druvo, "registerClient",
             [&](int32_t* r) { return druvoService->registerClient(d, 1, "0", &handle, r); }},
            {Service::Druvo, "sendCommonData",
             [&](int32_t* r) { return druvoService->sendCommonData(1, 2, r); }},
            {Service::Druvo, "unregisterClient",
             [&](int32_t* r) { return druvoService->unregisterClient(handle, r); }},
            {Service::Motion, "registerCallback",
             [&](int32_t* r) { return motionService->registerCallback(m, r); }},
            {Service::Motion, "startMotionReco",
             [&](int32_t* r) { return motionService->startMotionReco(1, -1, 0, r); }},
            {Service::Motion, "stopMotionReco",
             [&](int32_t* r) { return motionService->stopMotionReco(1, r); }},
            {Service::Motion, "sendInfoToMotion",
             [&](int32_t* r) { return motionService->sendInfoToMotion(1, {}, r); }},
            {Service::Face, "sendCommand",
             [&](int32_t* r) { return faceService->sendCommand(1, {}, r); }},
    };
    // An answer to set, and what the client must see because of it.
    struct Setting {
        Answer answer;
        binder_exception_t exception;
        int32_t serviceSpecific;
        int32_t result;
    };
    // An ok answer hands its value through unchanged, negative ones included, with no exception.
    // For fail() and specific(4) the call itself fails, so the result keeps the -99 it had before;
    // only specific(4) also carries a service error, 4.
    const Setting settings[] = {
            {Answer::ok(), EX_NONE, 0, 0},
            {Answer::ok(7), EX_NONE, 0, 7},
            {Answer::ok(-3), EX_NONE, 0, -3},
            {Answer::fail(), EX_ILLEGAL_STATE, 0, -99},
            {Answer::specific(4), EX_SERVICE_SPECIFIC, 4, -99},
    };
    for (const Operation& op : operations) {
        for (const Setting& setting : settings) {
            // Names the operation, answer kind and value in a failure message, since the same
            // expectations run for every combination.
            SCOPED_TRACE(op.name + " " + std::to_string(static_cast<int>(setting.answer.kind)) +
                         " " + std::to_string(setting.answer.value));
            ASSERT_TRUE(device().setAnswer(op.service, op.name, setting.answer));
            // Differs from the ok values 0, 7 and -3, so a result the proxy did not write can be
            // told from a real answer.
            int32_t result = -99;
            // The call is a statement of its own because result must be read after it. Inside one
            // argument list the order of the two would be unspecified.
            ndk::ScopedAStatus status = op.call(&result);
            Outcome got = outcome(status, result);
            EXPECT_EQ(got.exception, setting.exception);
            EXPECT_EQ(got.serviceSpecific, setting.serviceSpecific);
            EXPECT_EQ(got.result, setting.result);
        }
        // The last setting left specific(4) in force, so a plain 0 here shows that the reset took
        // effect.
        ASSERT_TRUE(device().resetAnswer(op.service, op.name));
        int32_t result = -99;
        ndk::ScopedAStatus status = op.call(&result);
        Outcome got = outcome(status, result);
        EXPECT_EQ(got.exception, EX_NONE) << op.name;
        EXPECT_EQ(got.result, 0) << op.name;
    }
}

TEST_F(Services, AnswersBelongToTheRunningInstance) {
    ASSERT_TRUE(device().setAnswer(Service::Ao, "init", Answer::ok(7)));
    ASSERT_TRUE(device().restart(Service::Ao));
    // The old proxy still refers to the instance that was stopped, so the check needs a new one.
    // The 7 set before the restart must be gone.
    aoService = connect<ao::IAOService>(Service::Ao);
    int32_t result = -1;
    EXPECT_TRUE(aoService->init("", &result).isOk());
    EXPECT_EQ(result, 0);
}

TEST_F(Services, AnswersAreRefusedForUnknownOperationsOrAStoppedService) {
    // Three separate reasons for refusal follow: an operation that belongs to another service, a
    // placeholder operation, and a service that is not running.
    EXPECT_FALSE(device().setAnswer(Service::Ao, "sendCommand", Answer::ok(1)));
    EXPECT_FALSE(device().setAnswer(Service::Motion, "reserved1", Answer::ok(1)));
    ASSERT_TRUE(device().kill(Service::Face));
    EXPECT_FALSE(device().setAnswer(Service::Face, "sendCommand", Answer::ok(1)));
}

TEST_F(Services, PlaceholderOperationsAnswerOkZero) {
    int32_t result = -1;
    EXPECT_TRUE(motionService->reserved4(&result).isOk());
    EXPECT_EQ(result, 0);
    // Set back to -1 so that the 0 left by the previous call cannot pass for an answer.
    result = -1;
    EXPECT_TRUE(faceService->reserved1(&result).isOk());
    EXPECT_EQ(result, 0);
}

TEST_F(Services, AoCallsBackEveryListenerOfAPipelineInRegistrationOrder) {
    int32_t r = 0;
    auto a = listener<AoListener>("a");
    auto b = listener<AoListener>("b");
    auto c = listener<AoListener>("c");
    aoService->registerListener(b, 3, 2, 0, &r);
    aoService->registerListener(a, 3, 1, 0, &r);
    aoService->registerListener(c, 4, 1, 0, &r);
    // Labels follow arrival, not creation: b was registered first and is L1, a is L2. The listener
    // c is L3 and belongs to pipeline 4, so it is not listed here.
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L1", "L2"));

    // The return value is the number of listeners called: two on pipeline 3, one on pipeline 4,
    // and none on pipeline 5, where nobody registered.
    EXPECT_EQ(device().aoDone(3, -5, "x y"), 2);
    EXPECT_EQ(device().aoError(4, -1), 1);
    EXPECT_EQ(device().aoDone(5, 0, ""), 0);
    // The callbacks have to finish before the journal is read.
    waitIdle();
    EXPECT_THAT(journal.lines(), ElementsAre("b done -5 x y", "a done -5 x y", "c error -1"));
}

// The key is the pair of pipeline and the number after it. Both a and c use (3, 1), so c takes the
// place of a but goes to the end: L1, L2 becomes L2, L3.
TEST_F(Services, AoKeepsOneListenerPerKeyUntilUnregistered) {
    int32_t r = 0;
    auto a = listener<AoListener>("a");
    auto b = listener<AoListener>("b");
    auto c = listener<AoListener>("c");
    aoService->registerListener(a, 3, 1, 0, &r);
    aoService->registerListener(b, 3, 2, 0, &r);
    aoService->registerListener(c, 3, 1, 0, &r);  // replaces a, now last
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L2", "L3"));

    aoService->unregisterListener(3, 2, &r);
    // Nothing is registered under (3, 9), and removing it leaves the list as it was.
    aoService->unregisterListener(3, 9, &r);
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L3"));

    // With a non-zero answer the unregistration counts as refused, so the listener stays although
    // its key matches.
    ASSERT_TRUE(device().setAnswer(Service::Ao, "unregisterListener", Answer::ok(1)));
    aoService->unregisterListener(3, 1, &r);
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L3"));
}

// Refusal comes in two forms, a non-zero result with an ok status and a failed status. Neither may
// leave a listener behind.
TEST_F(Services, AoKeepsNoListenerItRefused) {
    int32_t r = 0;
    auto a = listener<AoListener>("a");
    ASSERT_TRUE(device().setAnswer(Service::Ao, "registerListener", Answer::ok(2)));
    aoService->registerListener(a, 3, 1, 0, &r);
    ASSERT_TRUE(device().setAnswer(Service::Ao, "registerListener", Answer::fail()));
    aoService->registerListener(a, 3, 1, 0, &r);
    EXPECT_THAT(device().aoListeners(3), IsEmpty());
    EXPECT_EQ(device().aoDone(3, 1, ""), 0);
}

TEST_F(Services, AoNewInstanceHoldsNoListener) {
    int32_t r = 0;
    auto a = listener<AoListener>("a");
    aoService->registerListener(a, 3, 1, 0, &r);
    // The proxy is not connected again because only device() is asked from here on.
    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(device().aoListeners(3), IsEmpty());
    EXPECT_EQ(device().aoDone(3, 1, ""), 0);
}

TEST_F(Services, DruvoCapabilitiesAreSetForThisAndLaterInstances) {
    EXPECT_THAT(capabilityTypes(), ElementsAre(1, 2, 3));
    // Takes effect on the running instance at once and, unlike an answer from setAnswer, still
    // holds after the restart below.
    device().setDruvoCapabilities(std::vector<int32_t>{7, 7});
    EXPECT_THAT(capabilityTypes(), ElementsAre(7, 7));
    ASSERT_TRUE(device().restart(Service::Druvo));
    druvoService = connect<druvo::IDRUVOService>(Service::Druvo);
    EXPECT_THAT(capabilityTypes(), ElementsAre(7, 7));
    // An empty list is a valid setting: the call succeeds and returns nothing. With nullopt the
    // call itself fails.
    device().setDruvoCapabilities(std::vector<int32_t>{});
    EXPECT_THAT(capabilityTypes(), IsEmpty());

    device().setDruvoCapabilities(std::nullopt);
    std::vector<druvo::DRUVOCapability> capabilities;
    // Calls the proxy directly because capabilityTypes() expects the call to succeed.
    EXPECT_EQ(druvoService->getCapabilities(&capabilities).getExceptionCode(), EX_ILLEGAL_STATE);
}

TEST_F(Services, DruvoHandlesCountFromTheLastStartGiven) {
    auto d = listener<DruvoListener>("d");
    EXPECT_EQ(registerDruvo(d, 1), 1);
    EXPECT_EQ(registerDruvo(d, 2), 2);
    // The running instance jumps to the new start, so the third handle is 10 and not 3. A new
    // instance begins there again, giving 10 and then 11.
    device().setDruvoHandleStart(10);
    EXPECT_EQ(registerDruvo(d, 3), 10);
    ASSERT_TRUE(device().restart(Service::Druvo));
    druvoService = connect<druvo::IDRUVOService>(Service::Druvo);
    EXPECT_EQ(registerDruvo(d, 1), 10);
    EXPECT_EQ(registerDruvo(d, 2), 11);
}

// The status is ok and the result is 6, yet handle 1 is filled in. A client must therefore judge
// by the result, since a handle alone does not mean that its listener was kept.
TEST_F(Services, DruvoHandsOutAHandleOnANonZeroAnswerButKeepsNoListener) {
    auto d = listener<DruvoListener>("d");
    ASSERT_TRUE(device().setAnswer(Service::Druvo, "registerClient", Answer::ok(6)));
    druvo::DRUVOClientHandleType handle;
    int32_t result = 0;
    EXPECT_TRUE(druvoService->registerClient(d, 1, "0", &handle, &result).isOk());
    EXPECT_EQ(result, 6);
    EXPECT_EQ(handle.handle, 1);
    EXPECT_THAT(device().druvoClients(), IsEmpty());
}

TEST_F(Services, DruvoSendsAnEventToTheListenerOfItsTypeWithItsHandle) {
    auto a = listener<DruvoListener>("a");
    auto b = listener<DruvoListener>("b");
    registerDruvo(a, 1);
    registerDruvo(b, 2);
    // Each client's type equals its handle here, because the handles count from 1 and the types
    // were registered as 1 and 2.
    EXPECT_THAT(device().druvoClients(),
                ElementsAre(DruvoClient{1, 1, "L1"}, DruvoClient{2, 2, "L2"}));

    // The first argument selects the client by type, and the listener is told its own handle.
    // INT64_MIN checks that long values arrive at full width. No client has type 3, so that event
    // reaches nobody and adds no line.
    EXPECT_EQ(device().druvoEvent(2, 9, {1, -2}, {INT64_MIN}), 1);
    EXPECT_EQ(device().druvoEvent(3, 9, {}, {}), 0);
    waitIdle();
    EXPECT_THAT(journal.lines(), ElementsAre("b handle 2 event 9 [1, -2] [-9223372036854775808]"));

    // Unregistering goes by handle. Only the client with handle 2 goes, and events for its type
    // then reach no one.
    druvo::DRUVOClientHandleType two;
    two.handle = 2;
    int32_t result = 0;
    druvoService->unregisterClient(two, &result);
    EXPECT_THAT(device().druvoClients(), ElementsAre(DruvoClient{1, 1, "L1"}));
    EXPECT_EQ(device().druvoEvent(2, 9, {}, {}), 0);
}

TEST_F(Services, MotionSendsToTheMostRecentCallback) {
    int32_t r = 0;
    // With no callback registered there is nobody to call, which is reported as 0 and is not an
    // error.
    EXPECT_EQ(device().motionEvent(1, {}), 0);
    auto a = listener<MotionListener>("a");
    auto b = listener<MotionListener>("b");
    motionService->registerCallback(a, &r);
    motionService->registerCallback(b, &r);
    // Both callbacks are kept, but an event goes to the last one only, hence the count of 1 and
    // the single line from b.
    EXPECT_THAT(device().motionCallbacks(), ElementsAre("L1", "L2"));
    EXPECT_EQ(device().motionEvent(4, {1, 2}), 1);
    waitIdle();
    EXPECT_THAT(journal.lines(), ElementsAre("b motion 4 [1, 2]"));
}

// With nested on, a kept callback hears from the service before the registration returns.
TEST_F(Services, NestedCallsAKeptCallbackBackBeforeAnswering) {
    struct Case {
        Service service;
        const char* operation;
        // Registers a fresh listener that writes to the given journal, and returns the service's
        // int32 answer.
        std::function<int32_t(Journal*)> registerOne;
        const char* heard;
    };
    // The Druvo line says handle 2 because the first registration in the loop, made with nested
    // off, already took handle 1.
    const Case cases[] = {
            {Service::Ao, "registerListener",
             [this](Journal* j) {
                 int32_t r = -1;
                 aoService->registerListener(ndk::SharedRefBase::make<AoListener>("n", j), 3, 1, 0,
                                             &r);
                 return r;
             },
             "n error 999"},
            {Service::Druvo, "registerClient",
             [this](Journal* j) {
                 druvo::DRUVOClientHandleType handle;
                 int32_t r = -1;
                 druvoService->registerClient(ndk::SharedRefBase::make<DruvoListener>("n", j), 1,
                                              "0", &handle, &r);
                 return r;
             },
             "n handle 2 event 999 [] []"},
            {Service::Motion, "registerCallback",
             [this](Journal* j) {
                 int32_t r = -1;
                 motionService->registerCallback(ndk::SharedRefBase::make<MotionListener>("n", j),
                                                 &r);
                 return r;
             },
             "n motion 999 []"},
    };
    // Each service sees four registrations: nested off, nested on, nested on but refused, and off
    // again. Only the second may add a line, so the journal ends with exactly one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Journal heard;
        EXPECT_EQ(c.registerOne(&heard), 0);
        // Waiting matters most when silence is expected, as a late callback would otherwise go
        // unnoticed.
        waitIdle();
        EXPECT_THAT(heard.lines(), IsEmpty());  // off by default

        ASSERT_TRUE(device().setNested(c.service, true));
        EXPECT_EQ(c.registerOne(&heard), 0);
        EXPECT_THAT(heard.lines(), ElementsAre(c.heard));  // already there: no wait

        // A callback the service does not keep is not called.
        ASSERT_TRUE(device().setAnswer(c.service, c.operation, Answer::ok(1)));
        // Nested is still on here; the answer 1 alone keeps the callback from being kept and
        // called.
        EXPECT_EQ(c.registerOne(&heard), 1);
        ASSERT_TRUE(device().setNested(c.service, false));
        ASSERT_TRUE(device().resetAnswer(c.service, c.operation));
        EXPECT_EQ(c.registerOne(&heard), 0);
        waitIdle();
        EXPECT_THAT(heard.lines(), ElementsAre(c.heard));
    }
}

TEST_F(Services, NestedBelongsToTheRunningInstanceOfAServiceWithCallbacks) {
    // Face is refused while it is running, as it has no callback registration to nest in.
    EXPECT_FALSE(device().setNested(Service::Face, true));
    ASSERT_TRUE(device().setNested(Service::Ao, true));
    ASSERT_TRUE(device().restart(Service::Ao));
    aoService = connect<ao::IAOService>(Service::Ao);
    int32_t r = -1;
    aoService->registerListener(listener<AoListener>("a"), 3, 1, 0, &r);
    // Gives a callback time to arrive before the journal is expected to be empty.
    waitIdle();
    EXPECT_THAT(journal.lines(), IsEmpty());
    ASSERT_TRUE(device().kill(Service::Ao));
    // The same request succeeded above while Ao was running, so the refusal comes from the kill.
    EXPECT_FALSE(device().setNested(Service::Ao, true));
}

TEST_F(Services, FaceRecordsTheBytesItReceived) {
    int32_t r = 0;
    // A non-zero answer does not keep the command from being stored, unlike a refused listener
    // registration.
    ASSERT_TRUE(device().setAnswer(Service::Face, "sendCommand", Answer::ok(5)));
    faceService->sendCommand(3, {1, 2, 255}, &r);
    EXPECT_EQ(r, 5);
    faceService->sendCommand(4, {}, &r);
    using Command = std::pair<int32_t, std::vector<uint8_t>>;
    // Commands are kept in the order received, and one without data is kept with an empty byte
    // list.
    EXPECT_THAT(device().faceCommands(), ElementsAre(Command{3, {1, 2, 255}}, Command{4, {}}));
}

}  // namespace
}  // namespace vok::test
