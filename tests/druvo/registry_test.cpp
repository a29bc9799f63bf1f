// The library's checks before it calls the service, the record of registered client types and
// the lines it lists them with, and what each operation makes of the service's answer.
#include <android/binder_status.h>
#include <android/log.h>
#include <gmock/gmock.h>

#include <functional>

#include "answers.h"
#include "druvo_test.h"

namespace vok::test::druvo {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives the entry points against the simulated device and compares return values and captured
// lines in order. One table holds the refusals the library decides by itself, failingAnswers()
// supplies the failures met at the service, and plain tests cover ordering, priorities and raw
// values. Tests first bring the registry to a known state and then clear the capture, so that the
// lines compared come from the call under test alone.
struct RefusalCase {
    const char* name;
    // Returns void because gtest's ASSERT macros need that. A failed ASSERT in it leaves only the
    // lambda, and the test body goes on.
    std::function<void(DruvoEntryPoints&)> before;  // accepted calls that set the refusal up
    std::function<int32_t(DruvoEntryPoints&)> call;
    std::vector<std::string> lines;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Type 7 is outside the default capabilities 1, 2, 3 and is stopped by the capability check. Type
// 2 is among them, so the registry decides about it.
const RefusalCase kRefusals[] = {
        {"NotSupported",
         [](DruvoEntryPoints&) {},
         [](DruvoEntryPoints& d) { return d.registerClient({}, 7); },
         {infoLine("VokDruvoRegisterClientNoLock +"), errorLine("client type: 7 not support")}},
        {"AlreadyRegistered",
         [](DruvoEntryPoints& d) { ASSERT_EQ(d.registerClient({}, 2), 0); },
         [](DruvoEntryPoints& d) { return d.registerClient({}, 2); },
         {infoLine("VokDruvoRegisterClientNoLock +"), errorLine("client type: 2 has registed")}},
        {"NotRegistered",
         [](DruvoEntryPoints&) {},
         [](DruvoEntryPoints& d) { return d.unregisterClient(2); },
         {infoLine("VokDruvoUnregisterClient +"), warnLine("client type: 2 not registed")}},
};

// Each case is a test of its own with a freshly loaded library, so the registry is empty before
// the setup step.
class Refusal : public DruvoTest, public ::testing::WithParamInterface<RefusalCase> {};

// -13 at its own priority, no exit line, no call to the service.
TEST_P(Refusal, WithoutCallingTheService) {
    // Connecting here keeps the link and capability query lines out of the capture; otherwise the
    // first entry point call would write them.
    connect();
    GetParam().before(druvo());
    device().clearCapture();
    EXPECT_EQ(GetParam().call(druvo()), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(), ElementsAreArray(GetParam().lines));
}

// The case names become part of the test names, so they must be unique and hold only characters
// gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Druvo, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DruvoTest, RefusalPriorities) {
    connect();
    ASSERT_EQ(druvo().registerClient({}, 1), 0);
    device().clearCapture();
    // Three refusals in a row: 9 is not a capability, 1 is already registered, 3 is supported but
    // was never registered.
    druvo().registerClient({}, 9);
    druvo().registerClient({}, 1);
    druvo().unregisterClient(3);
    std::vector<int> priorities;
    for (const LogLine& line : logLines(kDruvoTag)) {
        // rfind from position 0 matches only at the start of the text, which leaves out the entry
        // lines and any "client remain type: " listing.
        if (line.text.rfind("client type: ", 0) == 0) priorities.push_back(line.priority);
    }
    EXPECT_THAT(priorities, ElementsAre(ANDROID_LOG_ERROR, ANDROID_LOG_ERROR, ANDROID_LOG_WARN));
}

// A second registration of a type leaves the first one in place.
TEST_F(DruvoTest, EventsStayWithTheFirstCallable) {
    ASSERT_EQ(druvo().registerClient(recorder("first"), 2), 0);
    EXPECT_EQ(druvo().registerClient(recorder("second"), 2), kVokDruvoRefused);
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(2, 1, {}, {}), 1);
    // Wait before reading, so that a callable still to run is not missed.
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb first 1 [] []"));
}

// Unsigned key order with a top-bit type printed negative; handles listed by their low 32 bits
// and sent whole.
TEST_F(DruvoTest, ListingAndHandles) {
    // INT32_MIN has the same bits as 0x80000000u, the type registered below, so the capability
    // check accepts it.
    device().setDruvoCapabilities(std::vector<int32_t>{3, 1, INT32_MIN});
    // Handles count up in registration order: type 3 gets 4294967301, type 1 the next and the
    // top-bit type 4294967303. Their low 32 bits are 5, 6 and 7.
    device().setDruvoHandleStart(0x100000005);
    EXPECT_EQ(druvo().registerClient(recorder("K3"), 3), 0);
    EXPECT_EQ(druvo().registerClient(recorder("K1"), 1), 0);
    device().clearCapture();
    EXPECT_EQ(druvo().registerClient(recorder("Ktop"), 0x80000000u), 0);
    // Type 3 was registered before type 1 but is listed after it. As a signed key, -2147483648
    // would come first; unsigned it is 2147483648 and comes last.
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoRegisterClientNoLock +"),
                                             "svc druvo registerClient(L3, -2147483648, \"0\")",
                                             infoLine("client remain type: 1 handle: 6"),
                                             infoLine("client remain type: 3 handle: 5"),
                                             infoLine("client remain type: -2147483648 handle: 7"),
                                             infoLine("VokDruvoRegisterClientNoLock -")));

    device().clearCapture();
    EXPECT_EQ(druvo().unregisterClient(3), 0);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoUnregisterClient +"),
                                             "svc druvo unregisterClient(4294967301)",
                                             infoLine("client remain type: 1 handle: 6"),
                                             infoLine("client remain type: -2147483648 handle: 7"),
                                             infoLine("VokDruvoUnregisterClient -")));

    // The last one leaves no listing at all.
    EXPECT_EQ(druvo().unregisterClient(1), 0);
    device().clearCapture();
    EXPECT_EQ(druvo().unregisterClient(0x80000000u), 0);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoUnregisterClient +"),
                                             "svc druvo unregisterClient(4294967303)",
                                             infoLine("VokDruvoUnregisterClient -")));
}

class Failure : public DruvoTest, public ::testing::WithParamInterface<AnswerCase> {
  protected:
    // Call this after the setup calls that must succeed, since the operation fails from here on.
    void fail(const char* operation) {
        ASSERT_NO_FATAL_FAILURE(giveAnswer(device(), Service::Druvo, operation, GetParam()));
        device().clearCapture();
    }
    // A killed service never sees the call, so its line is expected only from one that is still
    // running.
    std::vector<std::string> call(const std::string& svc) const {
        return GetParam().killed ? std::vector<std::string>{} : std::vector<std::string>{svc};
    }
};

// Not recorded: unregistering the type afterwards is refused without a call.
TEST_P(Failure, RegistrationIsNotRecorded) {
    connect();
    fail("registerClient");
    EXPECT_EQ(druvo().registerClient(recorder("K"), 2), GetParam().result);
    // Unlike a refusal, a failure at the service still writes the exit line, but no listing comes
    // before it.
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(concat({{infoLine("VokDruvoRegisterClientNoLock +")},
                                         call("svc druvo registerClient(L1, 2, \"0\")"),
                                         {errorLine("RegisterClient service error !"),
                                          infoLine("VokDruvoRegisterClientNoLock -")}})));
    device().clearCapture();
    EXPECT_EQ(druvo().unregisterClient(2), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoUnregisterClient +"),
                                             warnLine("client type: 2 not registed")));
}

// Kept: the type still counts as registered.
TEST_P(Failure, UnregistrationKeepsTheEntry) {
    ASSERT_EQ(druvo().registerClient(recorder("K"), 2), 0);
    fail("unregisterClient");
    EXPECT_EQ(druvo().unregisterClient(2), GetParam().result);
    // The 1 sent is the handle from the registration, not the client type, which is 2.
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(concat({{infoLine("VokDruvoUnregisterClient +")},
                                         call("svc druvo unregisterClient(1)"),
                                         {errorLine("UnregisterClient service error !"),
                                          infoLine("VokDruvoUnregisterClient -")}})));
    device().clearCapture();
    // Being refused as a duplicate, before any service call, shows that the entry survived.
    EXPECT_EQ(druvo().registerClient(recorder("K"), 2), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoRegisterClientNoLock +"),
                                             errorLine("client type: 2 has registed")));
}

// This entry point has no entry or exit line, so with a killed service the error line stands
// alone.
TEST_P(Failure, SendCommonData) {
    connect();
    fail("sendCommonData");
    EXPECT_EQ(druvo().sendCommonData(1, 2), GetParam().result);
    EXPECT_THAT(druvoTimeline(),
                ElementsAreArray(concat({call("svc druvo sendCommonData(1, 2)"),
                                         {errorLine("SendCommonData service error !")}})));
}

INSTANTIATE_TEST_SUITE_P(Druvo, Failure, failingAnswers(), answerName);

// Needs neither a registration nor a capability, passes any bits and writes nothing itself.
TEST_F(DruvoTest, SendCommonDataPassesItsValuesUnchanged) {
    // Must precede connect(), because the list is queried once per connection and then cached.
    device().setDruvoCapabilities(std::vector<int32_t>{});
    connect();
    EXPECT_EQ(druvo().sendCommonData(-1, INT32_MIN), 0);
    EXPECT_THAT(druvoTimeline(), ElementsAre("svc druvo sendCommonData(-1, -2147483648)"));
}

}  // namespace
}  // namespace vok::test::druvo
