// What reaches the caller's callable when the service calls a registered listener back.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>

#include "ao_test.h"
#include "library_locks.h"

namespace vok::test::ao {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct CallbackCase {
    const char* name;
    std::function<int(Device&)> deliver;  // calls pipeline 3's listeners back
    std::vector<std::string> withCallable;
    std::vector<std::string> withEmptyCallable;
};

void PrintTo(const CallbackCase& c, std::ostream* os) {
    *os << c.name;
}

const CallbackCase kCallbacks[] = {
        {"Result", [](Device& d) { return d.aoDone(3, 42, "data"); }, {"cb K 0 42 \"data\""}, {}},
        // The value's 32 bits reach the callable unsigned.
        {"NegativeResultValue",
         [](Device& d) { return d.aoDone(3, -2, "x"); },
         {"cb K 0 4294967294 \"x\""},
         {}},
        {"EmptyResultData", [](Device& d) { return d.aoDone(3, 0, ""); }, {"cb K 0 0 \"\""}, {}},
        // The error line shows the code unsigned; the callable gets it signed.
        {"Error",
         [](Device& d) { return d.aoError(3, -1); },
         {errorLine("onError errcode = 4294967295"), "cb K -1 0 \"\""},
         {errorLine("onError errcode = 4294967295")}},
        {"PositiveError",
         [](Device& d) { return d.aoError(3, 7); },
         {errorLine("onError errcode = 7"), "cb K 7 0 \"\""},
         {errorLine("onError errcode = 7")}},
};

class Callbacks : public AoTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(Callbacks, ReachTheCallable) {
    ASSERT_EQ(ao().registerListener(recorder("K"), 3, 1, 2), 0);
    device().clearCapture();
    EXPECT_EQ(GetParam().deliver(device()), 1);
    waitIdle();
    EXPECT_THAT(aoTimeline(), ElementsAreArray(GetParam().withCallable));
}

// An empty callable is registered all the same; its listener answers and forwards nothing.
TEST_P(Callbacks, EmptyCallableGetsNothing) {
    ASSERT_EQ(ao().registerListener(AoListenerCallback(), 3, 1, 2), 0);
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L1"));
    device().clearCapture();
    EXPECT_EQ(GetParam().deliver(device()), 1);
    waitIdle();
    EXPECT_THAT(aoTimeline(), ElementsAreArray(GetParam().withEmptyCallable));
}

INSTANTIATE_TEST_SUITE_P(Ao, Callbacks, ::testing::ValuesIn(kCallbacks),
                         [](const ::testing::TestParamInfo<CallbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AoTest, EveryRegistrationHandsOverItsOwnListener) {
    ASSERT_EQ(ao().registerListener(recorder("K1"), 3, 1, 0), 0);
    ASSERT_EQ(ao().registerListener(recorder("K2"), 3, 2, 0), 0);
    EXPECT_THAT(device().aoListeners(3), ElementsAre("L1", "L2"));
    device().clearCapture();
    EXPECT_EQ(device().aoDone(3, 1, "r"), 2);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb K1 0 1 \"r\"", "cb K2 0 1 \"r\""));
}

// The callable runs without any lock of the library, so it may call an entry point itself
// when the service calls back outside a call.
TEST_F(AoTest, CallablesRunWithoutTheLibrarysLock) {
    std::atomic<int64_t> held{-1};
    std::atomic<int32_t> nested{1};
    AoEntryPoints* library = &ao();
    auto callable = [&held, &nested, library](int32_t errcode, uint32_t, std::string) {
        held = locks::held();
        // Only when no lock is held: otherwise the nested call would wait for ever.
        if (held == 0) nested = library->runCommand("from", std::to_string(errcode));
    };
    ASSERT_EQ(ao().registerListener(callable, 3, 1, 2), 0);
    EXPECT_EQ(locks::held(), 0);

    for (auto deliver : {std::function<int()>([&] { return device().aoDone(3, 1, "r"); }),
                         std::function<int()>([&] { return device().aoError(3, 9); })}) {
        held = -1;
        nested = 1;
        device().clearCapture();
        ASSERT_EQ(deliver(), 1);
        waitIdle();
        EXPECT_EQ(held, 0);
        EXPECT_EQ(nested, 0);
    }
    EXPECT_THAT(aoTimeline(), ElementsAre(errorLine("onError errcode = 9"),
                                          infoLine("VokAoRunCommandWithParams +"),
                                          "svc ao runCommandWithParams(\"from\", \"9\")",
                                          infoLine("VokAoRunCommandWithParams -")));
}

}  // namespace
}  // namespace vok::test::ao
