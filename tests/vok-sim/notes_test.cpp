// vok-sim's notes for a person: a command that reached nobody, and look-ups that will keep the
// prompt waiting. They go to standard error, "# " first, and leave the transcript as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/log_capture.h>

#include "output.h"
#include "run.h"

namespace vok::test {
namespace {

using ::testing::HasSubstr;

struct Noted {
    const char* name;
    const char* script;
    const char* err;
};

class Notes : public ::testing::TestWithParam<Noted> {};

TEST_P(Notes, SayWhatReachedNobody) {
    ToolResult run = runSim(GetParam().script, {"--time-scale", "0"});
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
        VokSim, Notes,
        ::testing::Values(
                Noted{"AResultForAPipelineWithoutListener",
                      "ao register-listener 3 1 2\nservice ao done 3 1 x\nservice ao error 4 1\n",
                      "# the service holds no listener of pipeline 4: nobody received it\n"},
                Noted{"AnEventForATypeWithoutClient",
                      "druvo register 1\nservice druvo event 1 2 [] []\n"
                      "service druvo event 2 2 [] []\n",
                      "# the service holds no client of type 2: nobody received it\n"},
                Noted{"AMotionEventBeforeAnyCallback",
                      "service motion event 1 []\nmotion register\nservice motion event 1 []\n",
                      "# the service holds no motion callback: nobody received it\n"},
                Noted{"AReleaseWithNothingHeld", "device release\n",
                      "# nothing was held: no death notification to deliver\n"},
                // The library never linked to ao, so there was no notification to hold.
                Noted{"AHeldDeathNobodyWatched", "device kill ao hold\ndevice release\n",
                      "# nothing was held: no death notification to deliver\n"},
                Noted{"AHeldDeathIsDelivered",
                      "ao init x\ndevice kill ao hold\ndevice start ao\ndevice release\n", ""}),
        [](const ::testing::TestParamInfo<Noted>& info) { return info.param.name; });

host::log::Entry logLine(const char* tag, const char* text) {
    host::log::Entry entry;
    entry.priority = 4;  // INFO
    entry.tag = tag;
    entry.text = text;
    return entry;
}

// What the output prints, on standard output and on standard error, for these log lines.
std::pair<std::string, std::string> printed(double timeScale,
                                            const std::vector<host::log::Entry>& entries) {
    shell::Console console;
    sim::Output output(console, sim::Output::Format::Brief, timeScale);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (const host::log::Entry& entry : entries) {
        output.log(entry.tag, entry.text, host::log::formatBrief(entry));
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    return {out, ::testing::internal::GetCapturedStderr()};
}

// The library logs each failed look-up before its half-second pause; the first of a series
// says how long the rest will take, when that is a second or more.
TEST(VokSimNotes, ASeriesOfLookUpsIsNotedAsItStarts) {
    std::vector<host::log::Entry> entries = {
            logLine("vok_zantu-ao", "VokAoInitNoLock +"),
            logLine("vok_zantu-ao", "remain rery getService count: 19"),
            logLine("vok_zantu-druvo", "VokDruvoGetCapabilities +"),
            logLine("vok_zantu-ao", "remain rery getService count: 18"),
            logLine("vok_zantu-ao", "link to ao aidl service 0"),
            logLine("vok_zantu-druvo", "remain rery getService count: 59"),
    };
    auto [out, err] = printed(1, entries);
    EXPECT_EQ(out,
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "I/vok_zantu-ao: remain rery getService count: 19\n"
              "I/vok_zantu-druvo: VokDruvoGetCapabilities +\n"
              "I/vok_zantu-ao: remain rery getService count: 18\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "I/vok_zantu-druvo: remain rery getService count: 59\n");
    EXPECT_EQ(err,
              "# vok_zantu-ao: the service is not found; the library looks again up to 19 times, "
              "half a second apart: up to 10 s at time scale 1\n"
              "# vok_zantu-druvo: the service is not found; the library looks again up to 59 "
              "times, half a second apart: up to 30 s at time scale 1\n");
    EXPECT_THAT(printed(0.1, entries).second, HasSubstr("up to 3 s at time scale 0.1\n"));
    // Under a second in all: nothing to say.
    EXPECT_EQ(printed(0.01, entries).second, "");
    EXPECT_EQ(printed(0, entries).second, "");
}

}  // namespace
}  // namespace vok::test
