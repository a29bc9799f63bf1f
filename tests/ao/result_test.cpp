// The result rule: how each entry point folds the binder status and the service's answer into
// its result code, and the ERROR line each one writes when the call is not a success.
#include <android/binder_status.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <host/log_capture.h>

#include <functional>

#include "HalCallResult.h"
#include "answers.h"
#include "ao_test.h"
#include "result_rule.h"

namespace vok::test::ao {
namespace {

using ::testing::ElementsAreArray;

// One row of the table: an entry point, the arguments it is called with and the lines it must
// write. The test composes these into one expected timeline, so serviceCall and recordedLines have
// to agree with the arguments that call passes.
struct Operation {
    const char* name;
    const char* remote;  // the service operation
    // Every row is handed the listener so that one signature fits them all; the RegisterListener
    // row is the one that uses it.
    std::function<int32_t(AoEntryPoints&, const AoListenerCallback&)> call;
    const char* trace;
    std::string serviceCall;
    std::string errorText;
    std::vector<std::string> recordedLines;  // registry lines on success, empty registry before
};

// GoogleTest finds this through argument-dependent lookup and prints the row by name in its
// messages, instead of dumping the bytes of the struct.
void PrintTo(const Operation& c, std::ostream* os) {
    *os << c.name;
}

// The arguments in each lambda reappear in that row's service line, so change both together. A
// size of 1 in the recorded lines is the single registration the call has just added.
const Operation kOperations[] = {
        {"Init",
         "init",
         [](AoEntryPoints& ao, const AoListenerCallback&) { return ao.init("i"); },
         "VokAoInitNoLock",
         "svc ao init(\"i\")",
         "Init service error !",
         {}},
        {"RegisterListener",
         "registerListener",
         [](AoEntryPoints& ao, const AoListenerCallback& cb) {
             return ao.registerListener(cb, 4, 1, 2);
         },
         "VokAoRegisterListenerNoLock",
         "svc ao registerListener(L1, 4, 1, 2)",
         "RegisterListener service error !",
         {infoLine("remaining parameters size: 1"),
          infoLine("client remain pipelineId: 4, parameter: ")}},
        {"UnregisterListener",
         "unregisterListener",
         [](AoEntryPoints& ao, const AoListenerCallback&) { return ao.unregisterListener(4, 1); },
         "VokAoUnregisterListener",
         "svc ao unregisterListener(4, 1)",
         "UnregisterListener service error !",
         {}},
        {"RegisterPipelineWithParams",
         "registerPipelineWithParams",
         [](AoEntryPoints& ao, const AoListenerCallback&) { return ao.registerPipeline(4, "p"); },
         "VokAoRegisterPipelineWithParamsNoLock",
         "svc ao registerPipelineWithParams(4, \"p\")",
         "RegisterPipelineWithParams service error !",
         {infoLine("remaining parameters size: 1")}},
        {"RunCommandWithParams",
         "runCommandWithParams",
         [](AoEntryPoints& ao, const AoListenerCallback&) { return ao.runCommand("c", "p"); },
         "VokAoRunCommandWithParams",
         "svc ao runCommandWithParams(\"c\", \"p\")",
         "RunCommandWithParams service error !",
         {}},
};

// The header's codes for the two binder failures callers test for.
static_assert(kVokDeadObject == STATUS_DEAD_OBJECT);
// A service-specific error may carry the code 0. Returned as it is, that would read as success, so
// the exception code itself stands in for it.
static_assert(kVokServiceSpecificZero == EX_SERVICE_SPECIFIC);

using ResultRule = ResultRuleTest<Service::Ao, Operation>;

TEST_P(ResultRule, ResultAndLines) {
    expectResultAndLines(ao(), infoLine, errorLine);
}

INSTANTIATE_TEST_SUITE_P(Ao, ResultRule, resultRuleCases(kOperations), resultRuleName<Operation>);

// A registration whose transaction failed is not recorded, so the recovery does not replay it.
TEST_F(AoTest, FailedTransactionIsNeitherRecordedNorReplayed) {
    ASSERT_EQ(ao().registerPipeline(5, "A"), 0);
    ASSERT_TRUE(device().kill(Service::Ao, host::device::Device::Kill::Hold));
    ASSERT_TRUE(device().start(Service::Ao));
    device().clearCapture();

    EXPECT_EQ(ao().registerPipeline(6, "B"), kVokDeadObject);
    EXPECT_EQ(ao().registerListener(recorder("k"), 6, 1, 2), kVokDeadObject);
    device().release();

    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(inOrder({failedLines("VokAoRegisterPipelineWithParamsNoLock",
                                                      "RegisterPipelineWithParams service error !"),
                                          failedLines("VokAoRegisterListenerNoLock",
                                                      "RegisterListener service error !"),
                                          recovery.afterDeath(),
                                          initLines("3", {linked()}),
                                          pipelineLines(5, "A", 1),
                                          {recovery.end()}})));
}

// A status object that never came back is a failure too; binder itself always gives one, so
// the rule is checked directly.
TEST(HalCallResult, MissingStatusIsAFailure) {
    std::vector<host::log::SavedEntry> entries;
    {
        // The sink is confined to this block, so it is gone before the entries are examined.
        host::log::ScopedSink sink([&](const host::log::Entry& e) { entries.emplace_back(e); });
        // A default ScopedAStatus holds a null pointer. The service result passed along is 0, so
        // without the null check this would count as success.
        EXPECT_EQ(vok::HalCallResult(ndk::ScopedAStatus(), 0, kTag, "Init service error !"),
                  STATUS_UNEXPECTED_NULL);
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(entries[0].tag, kTag);
    EXPECT_EQ(entries[0].text, "Init service error !");
}

}  // namespace
}  // namespace vok::test::ao
