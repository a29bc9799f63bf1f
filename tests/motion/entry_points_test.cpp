// The four motion entry points: the unreachable service, the range of motion types, the result
// rule, and what each call records whatever the service answers.
#include <android/binder_status.h>
#include <gmock/gmock.h>

#include <functional>

#include "answers.h"
#include "motion_test.h"
#include "result_rule.h"

namespace vok::test::motion {
namespace {

using host::device::Device;
using host::device::Service;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One entry point with its arguments fixed, shared by the unreachable-service tests and the result
// rule. The texts below must match those arguments, so a change to call needs the same change in
// serviceCall.
struct Operation {
    const char* name;
    const char* remote;  // the service operation
    // The callable matters to the registration alone; the other three rows ignore it.
    std::function<int32_t(MotionEntryPoints&, const MotionEventCallback&)> call;
    // The same call with a motion type out of range; empty for the registration.
    std::function<int32_t(MotionEntryPoints&)> outOfRange;
    // Without the " +" of the entry trace and the " -" of the exit trace, which the tests append.
    const char* trace;
    std::string serviceCall;
    // Start, Stop and SendInfo share one text, so the error line alone does not tell which of them
    // failed.
    std::string errorText;
    std::vector<std::string> recordedLines = {};  // none: no line lists what motion records
};

void PrintTo(const Operation& op, std::ostream* os) {
    *os << op.name;
}

// The calls sit at the edges where they can: Start takes 63 and is refused 64, Stop takes 0 and is
// refused -1. The registration has no motion type, and its nullptr leaves outOfRange empty, which
// the test checks before calling it.
const Operation kOperations[] = {
        {"Register", "registerCallback",
         [](MotionEntryPoints& m, const MotionEventCallback& cb) { return m.registerCallback(cb); },
         nullptr, "VokMotionRegisterCallbackNoLock", "svc motion registerCallback(L1)",
         "RegisterCallback service error !"},
        {"Start", "startMotionReco",
         [](MotionEntryPoints& m, const MotionEventCallback&) { return m.start(63); },
         [](MotionEntryPoints& m) { return m.start(64); }, "VokMotionStartMotionRecoNoLock",
         "svc motion startMotionReco(63, -1, 0)", "AoInit service error !"},
        {"Stop", "stopMotionReco",
         [](MotionEntryPoints& m, const MotionEventCallback&) { return m.stop(0); },
         [](MotionEntryPoints& m) { return m.stop(-1); }, "VokMotionStopMotionReco",
         "svc motion stopMotionReco(0)", "AoInit service error !"},
        {"SendInfo", "sendInfoToMotion",
         [](MotionEntryPoints& m, const MotionEventCallback&) {
             return m.sendInfo(5, {1, -2});
         },
         [](MotionEntryPoints& m) { return m.sendInfo(64, {1}); }, "VokMotionSendInfo",
         "svc motion sendInfoToMotion(5, [1, -2])", "AoInit service error !"},
};

// --- The service cannot be reached: -16 before anything else, no exit trace, nothing kept.

struct Unreachable {
    // A way to make the service unreachable, with its undoing. repair must fully reverse prepare,
    // because the test goes on to expect a successful connection on the same device.
    const char* name;
    std::function<void(Device&)> prepare;
    std::function<void(Device&)> repair;
    std::vector<std::string> reason;  // the connection's own lines
};

void PrintTo(const Unreachable& u, std::ostream* os) {
    *os << u.name;
}

// An undeclared service leaves one line of its own; a declared one that is not running leaves
// those of lookupsGivingUp().
const Unreachable kUnreachable[] = {
        {"NotDeclared",
         [](Device& d) { d.undeclare(Service::Motion); },
         [](Device& d) { d.declare(Service::Motion); },
         {errorLine("motion aidl getService failed !")}},
        {"NeverRegistered", [](Device& d) { d.kill(Service::Motion); },
         [](Device& d) { d.start(Service::Motion); }, lookupsGivingUp()},
};

class UnreachableService
    : public MotionTest,
      public ::testing::WithParamInterface<std::tuple<Operation, Unreachable>> {};

// Runs for each pairing of an operation and a reason, 4 x 2 = 8 tests.
TEST_P(UnreachableService, RefusesWithMinus16AndKeepsNothing) {
    const auto& [op, unreachable] = GetParam();
    unreachable.prepare(device());
    waitIdle();
    device().clearCapture();

    // Built in the order of logging: entry trace, the connection's own lines, then the wrapper's
    // error. No exit trace follows.
    std::vector<std::string> expected = {infoLine(std::string(op.trace) + " +")};
    expected.insert(expected.end(), unreachable.reason.begin(), unreachable.reason.end());
    expected.push_back(errorLine("motion getService failed !"));
    EXPECT_EQ(op.call(motion(), recorder("k")), kVokMotionUnreachable);
    EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));
    // The wrapper comes before the range check, and nothing was kept: the next call tries again.
    if (op.outOfRange) {
        // Cleared so that the second attempt can be compared with the same list. Equal lines mean
        // that it went through the whole connection attempt again.
        device().clearCapture();
        // The type is 64 or -1 here, yet the result is the unreachable one and not
        // kVokMotionTypeOutOfRange.
        EXPECT_EQ(op.outOfRange(motion()), kVokMotionUnreachable);
        EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));
    }

    // Nothing was recorded either: the first connection has nothing to restore.
    unreachable.repair(device());
    waitIdle();
    device().clearCapture();
    // sendInfo serves as the probe because it leaves no record itself. Had the refused call been
    // recorded, a registerCallback(L1) or startMotionReco(63, -1, 0) would show up beside the link
    // line and this call.
    EXPECT_EQ(motion().sendInfo(1, {}), 0);
    EXPECT_THAT(
            motionTimeline(),
            ElementsAre(infoLine("VokMotionSendInfo +"), infoLine("link to motion aidl service 0"),
                        "svc motion sendInfoToMotion(1, [])", infoLine("VokMotionSendInfo -")));
}

INSTANTIATE_TEST_SUITE_P(
        Motion, UnreachableService,
        ::testing::Combine(::testing::ValuesIn(kOperations), ::testing::ValuesIn(kUnreachable)),
        [](const ::testing::TestParamInfo<std::tuple<Operation, Unreachable>>& info) {
            // Gives names such as Start_NotDeclared; the underscore is the one separator a test
            // name may hold.
            return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
        });

// --- The range of motion types.

struct RangeOperation {
    // Like Operation, but with the motion type left open. The registration has no row, as it takes
    // no type.
    const char* name;
    std::function<int32_t(MotionEntryPoints&, int32_t)> call;
    const char* trace;
    // A function, since the text contains the type: for Start, 63 gives "svc motion
    // startMotionReco(63, -1, 0)". The caller passes the type alone; -1 and 0 are added on the
    // way.
    std::function<std::string(int32_t)> serviceCall;
};

void PrintTo(const RangeOperation& op, std::ostream* os) {
    *os << op.name;
}

const RangeOperation kRangeOperations[] = {
        {"Start", [](MotionEntryPoints& m, int32_t type) { return m.start(type); },
         "VokMotionStartMotionRecoNoLock",
         [](int32_t type) {
             return "svc motion startMotionReco(" + std::to_string(type) + ", -1, 0)";
         }},
        {"Stop", [](MotionEntryPoints& m, int32_t type) { return m.stop(type); },
         "VokMotionStopMotionReco",
         [](int32_t type) { return "svc motion stopMotionReco(" + std::to_string(type) + ")"; }},
        {"SendInfo", [](MotionEntryPoints& m, int32_t type) { return m.sendInfo(type, {7}); },
         "VokMotionSendInfo",
         [](int32_t type) {
             return "svc motion sendInfoToMotion(" + std::to_string(type) + ", [7])";
         }},
};

class MotionTypeRange : public MotionTest,
                        public ::testing::WithParamInterface<std::tuple<RangeOperation, int32_t>> {
};

TEST_P(MotionTypeRange, OnlyZeroTo63ReachTheService) {
    const auto& [op, type] = GetParam();
    // The expected lines begin at the entry trace and hold no link line, so the connection must
    // exist before the call under test.
    connect();
    // Both ends are included: of the four values tried, 0 and 63 pass while -1 and 64 are refused.
    bool valid = type >= 0 && type <= 63;
    EXPECT_EQ(op.call(motion(), type), valid ? kVokOk : kVokMotionTypeOutOfRange);
    std::vector<std::string> expected = {infoLine(std::string(op.trace) + " +")};
    if (valid) {
        expected.push_back(op.serviceCall(type));
        expected.push_back(infoLine(std::string(op.trace) + " -"));
    } else {
        // A refused type has neither a service call nor an exit trace; -1 ends with "recoMotion:
        // -1 error !".
        expected.push_back(errorLine("recoMotion: " + std::to_string(type) + " error !"));
    }
    EXPECT_THAT(motionTimeline(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
        Motion, MotionTypeRange,
        ::testing::Combine(::testing::ValuesIn(kRangeOperations), ::testing::Values(-1, 0, 63, 64)),
        [](const ::testing::TestParamInfo<std::tuple<RangeOperation, int32_t>>& info) {
            // A test name cannot hold a minus sign, so -1 is spelled out and Start with -1 becomes
            // Start_Minus1.
            int32_t type = std::get<1>(info.param);
            return std::string(std::get<0>(info.param).name) + "_" +
                   (type < 0 ? "Minus" + std::to_string(-type) : std::to_string(type));
        });

// --- The result rule.

using ResultRule = ResultRuleTest<Service::Motion, Operation>;

// The check itself is in the shared fixture; motion supplies its entry points and its own tagged
// lines, while the row comes from kOperations.
TEST_P(ResultRule, ResultAndLines) {
    expectResultAndLines(motion(), infoLine, errorLine);
}

INSTANTIATE_TEST_SUITE_P(Motion, ResultRule, resultRuleCases(kOperations),
                         resultRuleName<Operation>);

// --- What is recorded: before the call, whatever the service answers.

class RecordedWhateverTheAnswer : public MotionTest,
                                  public ::testing::WithParamInterface<AnswerCase> {};

// Registers A, starts 3 and 4, then stops 4, with the same answer to each call. Whatever that
// answer is, the next instance must be given A's listener and type 3, and not type 4: even a
// failed stop takes its type off the record.
TEST_P(RecordedWhateverTheAnswer, CallableAndStartedTypesAreRestored) {
    const AnswerCase& answer = GetParam();
    connect();
    if (answer.killed) {
        // The calls below must still meet the dead instance, so its death is held back until
        // release(). The new instance is started already, to be there when the restoration comes.
        ASSERT_TRUE(device().kill(Service::Motion, Device::Kill::Hold));
        ASSERT_TRUE(device().start(Service::Motion));
    } else {
        // Covers the three operations called below, so that each of them gets the answer under
        // test.
        for (const char* op : {"registerCallback", "startMotionReco", "stopMotionReco"}) {
            ASSERT_TRUE(device().setAnswer(Service::Motion, op, answer.answer));
        }
    }
    EXPECT_EQ(motion().registerCallback(recorder("A")), answer.result);
    EXPECT_EQ(motion().start(3), answer.result);
    EXPECT_EQ(motion().start(4), answer.result);
    EXPECT_EQ(motion().stop(4), answer.result);
    // Drops the calls made so far; what serviceCalls() shows next is the restoration alone.
    device().clearCapture();

    if (answer.killed) {
        device().release();
    } else {
        // The first instance already received L1 from the call above, so the listener handed to
        // the new one counts as L2. The callable is restored before the started types.
        ASSERT_TRUE(device().restart(Service::Motion));
    }
    // A listener the dead service never received has no number yet.
    EXPECT_THAT(serviceCalls(), ElementsAre(answer.killed ? "svc motion registerCallback(L1)"
                                                          : "svc motion registerCallback(L2)",
                                            "svc motion startMotionReco(3, -1, 0)"));
    device().clearCapture();
    // The number only shows that some listener arrived; an event shows that it still leads to
    // callable A.
    EXPECT_EQ(device().motionEvent(1, {2}), 1);
    // The callable runs on another thread, so its output is read once the device is idle.
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 1 [2]"));
}

INSTANTIATE_TEST_SUITE_P(Motion, RecordedWhateverTheAnswer, ::testing::ValuesIn(kAnswers),
                         answerName);

// Information is never recorded and changes no started type; a stop of a type that was never
// started still reaches the service.
TEST_F(MotionTest, OnlyStartsAndStopsChangeTheStartedTypes) {
    // Type 6 is started and then sent information, type 7 is sent information alone. If
    // information were recorded, 7 would turn up after the restart.
    ASSERT_EQ(motion().start(6), 0);
    ASSERT_EQ(motion().sendInfo(6, {1}), 0);
    ASSERT_EQ(motion().sendInfo(7, {2}), 0);
    device().clearCapture();
    EXPECT_EQ(motion().stop(8), 0);
    EXPECT_THAT(serviceCalls(), ElementsAre("svc motion stopMotionReco(8)"));
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Motion));
    // Exactly one call: 6 once, nothing for 7 or 8, and no registerCallback, since no callable was
    // registered.
    EXPECT_THAT(serviceCalls(), ElementsAre("svc motion startMotionReco(6, -1, 0)"));
}

}  // namespace
}  // namespace vok::test::motion
