// What the AO client pays for its log when the device filters INFO lines (log.tag at W).
#include <android/log.h>
#include <host/log_capture.h>

#include "ao_test.h"

namespace vok::test::ao {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the ERROR line of a failure is formatted; the trace and registry lines cost nothing.
TEST_F(AoTest, FilteredInfoLinesAreNeverFormatted) {
    connect();
    host::log::setMinimumPriority(ANDROID_LOG_WARN);
    const uint64_t before = host::log::formattedMessages();
    EXPECT_EQ(ao().registerPipeline(3, "P3"), 0);
    EXPECT_EQ(ao().registerListener(recorder("K"), 3, 1, 2), 0);
    EXPECT_EQ(host::log::formattedMessages(), before);
    EXPECT_THAT(aoLog(), IsEmpty());

    ASSERT_TRUE(
            device().setAnswer(Service::Ao, "runCommandWithParams", host::device::Answer::ok(7)));
    EXPECT_EQ(ao().runCommand("c", "p"), 7);
    EXPECT_EQ(host::log::formattedMessages(), before + 1);
    EXPECT_THAT(aoLog(), ElementsAre(errorLogLine("RunCommandWithParams service error !")));
}

}  // namespace
}  // namespace vok::test::ao
