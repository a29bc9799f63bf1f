// vok-sim's AO client commands against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "run.h"

namespace vok::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSubsetOf;

// What a script sent, got back and had called back, without the library's log lines.
std::vector<std::string> exchanges(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--time-scale", "0"});
    ToolResult run = runSim(script, args);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    return linesStarting(run.out, {"svc ", "= ", "cb "});
}

TEST(VokSimAo, EachEntryPointPrintsItsCallAndResult) {
    EXPECT_THAT(exchanges("ao init \"3\"\n"
                          "ao register-listener 3 1 2\n"
                          "ao register-pipeline 3 \"P3\"\n"
                          "ao run-command \"c\" \"p\"\n"
                          "ao unregister-listener 3 1\n"),
                ElementsAre("svc ao init(\"3\")", "= 0", "svc ao registerListener(L1, 3, 1, 2)",
                            "= 0", "svc ao registerPipelineWithParams(3, \"P3\")", "= 0",
                            "svc ao runCommandWithParams(\"c\", \"p\")", "= 0",
                            "svc ao unregisterListener(3, 1)", "= 0"));
}

TEST(VokSimAo, ArgumentsReachTheServiceAsWritten) {
    EXPECT_THAT(exchanges("ao run-command \"t\\tb\\\\s\\nq\" bare\n"
                          "ao register-pipeline -0x10 \"\"\n"
                          "ao unregister-listener 0xffffffff -1\n"),
                ElementsAre("svc ao runCommandWithParams(\"t\\tb\\\\s\\nq\", \"bare\")", "= 0",
                            "svc ao registerPipelineWithParams(-16, \"\")", "= 0",
                            "svc ao unregisterListener(-1, -1)", "= 0"));
}

TEST(VokSimAo, CallablesPrintWhatTheServiceSent) {
    EXPECT_THAT(exchanges("ao register-listener 3 1 2\n"
                          "ao register-listener 4 1 0 @mine\n"
                          "ao register-listener 5 1 0 @-\n"
                          "service ao done 3 0xffffffff \"a \\\"b\\\"\"\n"
                          "service ao error 4 -1\n"
                          "service ao done 5 1 \"x\"\n"),
                ElementsAre("svc ao registerListener(L1, 3, 1, 2)", "= 0",
                            "svc ao registerListener(L2, 4, 1, 0)", "= 0",
                            "svc ao registerListener(L3, 5, 1, 0)", "= 0",
                            "cb ao:3 0 4294967295 \"a \\\"b\\\"\"", "cb mine -1 0 \"\""));
}

TEST(VokSimAo, TheServicesAnswerReachesTheCaller) {
    struct Case {
        const char* answer;
        const char* result;
    };
    for (const Case& c : {Case{"7", "= 7"}, Case{"fail", "= -5"}, Case{"specific 9", "= 9"},
                          Case{"default", "= 0"}}) {
        EXPECT_THAT(exchanges(std::string("service ao answer runCommandWithParams ") + c.answer +
                              "\nao run-command \"c\" \"p\"\n"),
                    ElementsAre("svc ao runCommandWithParams(\"c\", \"p\")", c.result))
                << c.answer;
    }
}

TEST(VokSimAo, AnUndeclaredServiceIsNeverCalled) {
    EXPECT_THAT(exchanges("device undeclare ao\nao init \"x\"\n"), ElementsAre("= -13"));
}

TEST(VokSimAo, ARestartedServiceGetsEveryRegistrationAgainInKeyOrder) {
    EXPECT_THAT(exchanges("ao register-listener 9 4 5 @B\n"
                          "ao register-pipeline 7 \"P7\"\n"
                          "ao register-listener 3 1 2 @A\n"
                          "ao register-pipeline 3 \"P3\"\n"
                          "device restart ao\n"
                          "service ao done 3 1 \"r\"\n"
                          "service ao done 9 2 \"s\"\n"),
                ElementsAre("svc ao registerListener(L1, 9, 4, 5)", "= 0",
                            "svc ao registerPipelineWithParams(7, \"P7\")", "= 0",
                            "svc ao registerListener(L2, 3, 1, 2)", "= 0",
                            "svc ao registerPipelineWithParams(3, \"P3\")", "= 0",
                            "svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")",
                            "svc ao registerListener(L3, 3, 1, 2)",
                            "svc ao registerPipelineWithParams(7, \"P7\")",
                            "svc ao registerListener(L4, 9, 4, 5)", "cb A 0 1 \"r\"",
                            "cb B 0 2 \"s\""));
}

// The whole transcript of a script, with the wrapper's address in death lines shown as W.
std::string transcript(const std::string& script) {
    ToolResult run = runSim(script, {"--time-scale", "0"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    return std::regex_replace(run.out, std::regex("\\[0x[0-9a-f]+\\]"), "[W]");
}

// The service calls the new listener back before it answers: the callable runs first.
TEST(VokSimAo, ANestedCallbackArrivesBeforeTheRegistrationIsAnswered) {
    EXPECT_EQ(transcript("service ao nested on\n"
                         "ao register-listener 3 1 2\n"),
              "I/vok_zantu-ao: VokAoRegisterListenerNoLock +\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "svc ao registerListener(L1, 3, 1, 2)\n"
              "E/vok_zantu-ao: onError errcode = 999\n"
              "cb ao:3 999 0 \"\"\n"
              "I/vok_zantu-ao: remaining parameters size: 1\n"
              "I/vok_zantu-ao: client remain pipelineId: 3, parameter: \n"
              "I/vok_zantu-ao: VokAoRegisterListenerNoLock -\n"
              "= 0\n");
}

TEST(VokSimAo, ADeathRightAfterTheInterfaceCheckIsLinkedAndRecovered) {
    EXPECT_EQ(transcript("device kill ao at-link hold\n"
                         "ao init \"x\"\n"
                         "device start ao\n"
                         "device release\n"
                         "ao init \"y\"\n"),
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "E/vok_zantu-ao: Init service error !\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "= -32\n"
              "E/vok_zantu-ao: ao Service [W] died !\n"
              "E/vok_zantu-ao: ao Service died, start recover !\n"
              "I/vok_zantu-ao: VokAoCmdRecover +\n"
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "svc ao init(\"3\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "I/vok_zantu-ao: VokAoCmdRecover -\n"
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "svc ao init(\"y\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "= 0\n");
}

TEST(VokSimAo, StaleLookUpsCountAsAbsentUntilTheNewInstanceIsFound) {
    EXPECT_EQ(transcript("ao init \"x\"\n"
                         "device restart ao stale 2\n"
                         "ao init \"y\"\n"),
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "svc ao init(\"x\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "= 0\n"
              "E/vok_zantu-ao: ao Service [W] died !\n"
              "E/vok_zantu-ao: ao Service died, start recover !\n"
              "I/vok_zantu-ao: VokAoCmdRecover +\n"
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              // The dead proxy is still held by its link until the delivery ends, so the
              // look-up gives it again, and binder refuses a link to it.
              "I/vok_zantu-ao: link to ao aidl service 1\n"
              "I/vok_zantu-ao: remain rery getService count: 19\n"
              "I/vok_zantu-ao: link to ao aidl service 1\n"
              "I/vok_zantu-ao: remain rery getService count: 18\n"
              "I/vok_zantu-ao: link to ao aidl service 0\n"
              "svc ao init(\"3\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "I/vok_zantu-ao: VokAoCmdRecover -\n"
              "I/vok_zantu-ao: VokAoInitNoLock +\n"
              "svc ao init(\"y\")\n"
              "I/vok_zantu-ao: VokAoInitNoLock -\n"
              "= 0\n");
}

// ao init "x" answered, then the death of that instance and a recovery that finds nothing.
std::string initThenRecoveryThatGivesUp() {
    std::string lines =
            "I/vok_zantu-ao: VokAoInitNoLock +\n"
            "I/vok_zantu-ao: link to ao aidl service 0\n"
            "svc ao init(\"x\")\n"
            "I/vok_zantu-ao: VokAoInitNoLock -\n"
            "= 0\n"
            "E/vok_zantu-ao: ao Service [W] died !\n"
            "E/vok_zantu-ao: ao Service died, start recover !\n"
            "I/vok_zantu-ao: VokAoCmdRecover +\n"
            "I/vok_zantu-ao: VokAoInitNoLock +\n";
    for (int remaining = 19; remaining >= 0; --remaining) {
        lines +=
                "I/vok_zantu-ao: remain rery getService count: " + std::to_string(remaining) + "\n";
    }
    return lines +
           "E/vok_zantu-ao: ao getService failed !\n"
           "I/vok_zantu-ao: VokAoCmdRecover -\n";
}

// A binder of another interface under the name (registered once the death is handled, so the
// recovery finds nothing): the platform refuses its interface check at every look-up, the
// library counts each as absent, and the service's return is found again. An instance still
// hidden from look-ups was never found, so its death is nobody's to handle: the kill returns at
// once.
TEST(VokSimAo, ImpostorsAndHiddenInstancesAreNeverConnected) {
    std::string impostor =
            initThenRecoveryThatGivesUp() + "I/vok_zantu-ao: VokAoRunCommandWithParams +\n";
    for (int remaining = 19; remaining >= 0; --remaining) {
        impostor +=
                "E/vok-sim: associateClass: Expecting binder to have class "
                "'vendor.zantu.hardware.aoservice.IAOService' but descriptor is actually "
                "'host.device.IImpostor'.\n"
                "I/vok_zantu-ao: remain rery getService count: " +
                std::to_string(remaining) + "\n";
    }
    impostor +=
            "E/vok_zantu-ao: ao getService failed !\n"
            "= -13\n"
            "I/vok_zantu-ao: VokAoRunCommandWithParams +\n"
            "I/vok_zantu-ao: link to ao aidl service 0\n"
            "svc ao runCommandWithParams(\"d\", \"q\")\n"
            "I/vok_zantu-ao: VokAoRunCommandWithParams -\n"
            "= 0\n";
    EXPECT_EQ(transcript("ao init \"x\"\n"
                         "device impostor ao\n"
                         "ao run-command \"c\" \"p\"\n"
                         "device start ao\n"
                         "ao run-command \"d\" \"q\"\n"),
              impostor);
    EXPECT_EQ(transcript("ao init \"x\"\n"
                         "device kill ao\n"
                         "device start ao after 3\n"
                         "device kill ao\n"
                         "device start ao\n"
                         "ao run-command \"d\" \"q\"\n"),
              initThenRecoveryThatGivesUp() +
                      "I/vok_zantu-ao: VokAoRunCommandWithParams +\n"
                      "I/vok_zantu-ao: link to ao aidl service 0\n"
                      "svc ao runCommandWithParams(\"d\", \"q\")\n"
                      "I/vok_zantu-ao: VokAoRunCommandWithParams -\n"
                      "= 0\n");
}

TEST(VokSimAo, TraceShowsThePlatformCallsAndPauses) {
    ToolResult run = runSim("device kill ao\ndevice start ao after 1\nao init \"3\"\n",
                            {"--trace", "--time-scale", "0"});
    EXPECT_EQ(run.status, 0);
    const std::string name = "\"vendor.zantu.hardware.aoservice.IAOService/default\"";
    std::vector<std::string> expected = {
            "sys AServiceManager_isDeclared(" + name + ") = true",
            "sys AServiceManager_checkService(" + name + ") = null",
            "sys usleep(500000) = 0",
            "sys AServiceManager_checkService(" + name +
                    ") = vendor.zantu.hardware.aoservice.IAOService",
    };
    std::vector<std::string> sys = linesStarting(run.out, {"sys "});
    ASSERT_GE(sys.size(), expected.size());
    EXPECT_THAT(expected, IsSubsetOf(sys));
    EXPECT_THAT(sys, ::testing::Contains(::testing::StartsWith("sys AIBinder_linkToDeath(")));
}

TEST(VokSimAo, LogLinesFollowTheChosenFormat) {
    const std::regex brief(R"([VDIWEF]/vok_zantu-ao: .*)");
    const std::regex threadtime(
            R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ [VDIWEF] vok_zantu-ao: .*)");
    struct Case {
        const char* format;
        const std::regex* pattern;
    };
    for (const Case& c : {Case{"brief", &brief}, Case{"threadtime", &threadtime}}) {
        ToolResult run = runSim("ao init \"3\"\n", {"--format", c.format, "--time-scale", "0"});
        std::vector<std::string> logs;
        for (const std::string& line : linesOf(run.out)) {
            if (line.rfind("svc ", 0) != 0 && line.rfind("= ", 0) != 0) logs.push_back(line);
        }
        ASSERT_FALSE(logs.empty()) << c.format;
        for (const std::string& line : logs) {
            EXPECT_TRUE(std::regex_match(line, *c.pattern)) << c.format << ": " << line;
        }
    }
}

}  // namespace
}  // namespace vok::test
