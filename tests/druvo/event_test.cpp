// What reaches the caller's callable when the service sends an event to a registered client.
#include <gmock/gmock.h>

#include <atomic>

#include "druvo_test.h"
#include "library_locks.h"

namespace vok::test::druvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct EventCase {
    const char* name;
    int32_t eventCode;
    std::vector<int32_t> ints;
    std::vector<int64_t> longs;
    const char* seen;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

const EventCase kEvents[] = {
        {"Values",
         9,
         {1, -2},
         {5000000000, INT64_MIN},
         "cb K 9 [1, -2] [5000000000, -9223372036854775808]"},
        {"EmptyVectors", -1, {}, {}, "cb K -1 [] []"},
};

class Events : public DruvoTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(Events, ReachTheCallableWithoutTheLibrarysLock) {
    const EventCase& c = GetParam();
    std::atomic<int64_t> held{-1};
    DruvoClientCallback record = recorder("K");
    ASSERT_EQ(
            druvo().registerClient(
                    [&held, record](int32_t code, std::vector<int32_t> i, std::vector<int64_t> l) {
                        held = locks::held();
                        record(code, std::move(i), std::move(l));
                    },
                    3),
            0);
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(3, c.eventCode, c.ints, c.longs), 1);
    waitIdle();
    // The listener writes no line of its own.
    EXPECT_THAT(druvoTimeline(), ElementsAre(c.seen));
    EXPECT_EQ(held, 0);
}

// Registered all the same; its listener answers and forwards nothing.
TEST_P(Events, EmptyCallableGetsNothing) {
    const EventCase& c = GetParam();
    ASSERT_EQ(druvo().registerClient(DruvoClientCallback(), 3), 0);
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(3, c.eventCode, c.ints, c.longs), 1);
    waitIdle();
    EXPECT_THAT(druvoTimeline(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Druvo, Events, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

// Each registration has its own listener: an event reaches only the callable of its type.
TEST_F(DruvoTest, EventsGoToTheirOwnClientType) {
    ASSERT_EQ(druvo().registerClient(recorder("one"), 1), 0);
    ASSERT_EQ(druvo().registerClient(recorder("two"), 2), 0);
    device().clearCapture();
    EXPECT_EQ(device().druvoEvent(2, 4, {7}, {}), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb two 4 [7] []"));
}

}  // namespace
}  // namespace vok::test::druvo
