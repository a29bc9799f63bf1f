// An AO entry point called from a callable that the service calls back inside a registration:
// binder runs that callback on the registering thread, which holds the client's lock.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>

#include "ao_test.h"
#include "library_locks.h"

namespace vok::test::ao {
namespace {

using ::testing::ElementsAre;

// One entry point to try from inside a callback. entryPoint must match the name at the start of
// the library's refusal line, because the test builds the expected line from it.
struct ReentryCase {
    const char* name;
    const char* entryPoint;
    std::function<int32_t(AoEntryPoints&)> call;
};

void PrintTo(const ReentryCase& c, std::ostream* os) {
    *os << c.name;
}

// A call that got through would add its own service call to the timeline, which the test compares
// whole. RegisterPipeline would also put "P" in the listing of pipeline 3, where an empty
// parameter is expected.
const ReentryCase kReentryCases[] = {
        {"Init", "VokAoInit", [](AoEntryPoints& l) { return l.init("n"); }},
        {"RegisterListener", "VokAoRegisterListener",
         [](AoEntryPoints& l) { return l.registerListener(AoListenerCallback(), 4, 1, 0); }},
        {"UnregisterListener", "VokAoUnregisterListener",
         [](AoEntryPoints& l) { return l.unregisterListener(3, 1); }},
        {"RegisterPipeline", "VokAoRegisterPipelineWithParams",
         [](AoEntryPoints& l) { return l.registerPipeline(3, "P"); }},
        {"RunCommand", "VokAoRunCommandWithParams",
         [](AoEntryPoints& l) { return l.runCommand("c", "p"); }},
};

class Reentry : public AoTest, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(Reentry, FromANestedCallbackIsRefusedAndTheRegistrationCompletes) {
    const ReentryCase& c = GetParam();
    connect();
    ASSERT_TRUE(device().setNested(Service::Ao, true));
    std::atomic<int> calls{0};
    std::atomic<int64_t> held{-1};
    std::atomic<int32_t> nested{1};
    AoEntryPoints* library = &ao();
    // The errcode test comes first, so calls counts nested events only, and the counter lets just
    // the first of them enter the library again.
    auto callable = [&calls, &held, &nested, &c, library](int32_t errcode, uint32_t, std::string) {
        if (errcode != host::device::kNestedEvent || calls++ > 0) return;
        held = locks::held();
        nested = c.call(*library);
    };

    // No waitIdle() is needed before the checks: the callback runs on this thread inside the call,
    // so calls, held and nested are set once it returns.
    EXPECT_EQ(ao().registerListener(callable, 3, 1, 2), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(nested, kVokReentered);
    // The inner call leaves one error line and no + or - line of its own, and the outer
    // registration still goes on to record pipeline 3.
    EXPECT_THAT(aoTimeline(), ElementsAre(infoLine("VokAoRegisterListenerNoLock +"),
                                          "svc ao registerListener(L1, 3, 1, 2)",
                                          errorLine("onError errcode = 999"),
                                          errorLine(std::string(c.entryPoint) +
                                                    " called while its client's lock is held !"),
                                          infoLine("remaining parameters size: 1"),
                                          infoLine("client remain pipelineId: 3, parameter: "),
                                          infoLine("VokAoRegisterListenerNoLock -")));
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L1"));
    EXPECT_EQ(locks::held(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ao, Reentry, ::testing::ValuesIn(kReentryCases),
                         [](const ::testing::TestParamInfo<ReentryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test::ao
