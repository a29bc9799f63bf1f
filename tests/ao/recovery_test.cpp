// What the library does on its own when the AO service dies: a new connection, init with "3"
// and every record registered again.
#include <gmock/gmock.h>
#include <host/pause.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "ao_test.h"
#include "library_locks.h"

namespace vok::test::ao {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Matcher;

TEST_F(AoTest, ThreeEntriesAreReplayedInPipelineOrder) {
    // Registered out of order: the replay follows the pipeline ids.
    ASSERT_EQ(ao().registerListener(recorder("B"), 9, 4, 5), 0);
    ASSERT_EQ(ao().registerPipeline(7, "P7"), 0);
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_EQ(ao().registerListener(recorder("A"), 3, 1, 2), 0);
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(aoTimeline(), ElementsAreArray(std::vector<Matcher<std::string>>{
                                      diedLine(),
                                      errorLine("ao Service died, start recover !"),
                                      infoLine("VokAoCmdRecover +"),
                                      infoLine("VokAoInitNoLock +"),
                                      infoLine("link to ao aidl service 0"),
                                      "svc ao init(\"3\")",
                                      infoLine("VokAoInitNoLock -"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                                      "svc ao registerPipelineWithParams(3, \"P3\")",
                                      infoLine("remaining parameters size: 1"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                                      infoLine("VokAoRegisterListenerNoLock +"),
                                      "svc ao registerListener(L3, 3, 1, 2)",
                                      infoLine("remaining parameters size: 1"),
                                      infoLine("client remain pipelineId: 3, parameter: P3"),
                                      infoLine("VokAoRegisterListenerNoLock -"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                                      "svc ao registerPipelineWithParams(7, \"P7\")",
                                      infoLine("remaining parameters size: 2"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                                      infoLine("VokAoRegisterListenerNoLock +"),
                                      "svc ao registerListener(L4, 9, 4, 5)",
                                      infoLine("remaining parameters size: 3"),
                                      infoLine("client remain pipelineId: 3, parameter: P3"),
                                      infoLine("client remain pipelineId: 7, parameter: P7"),
                                      infoLine("client remain pipelineId: 9, parameter: "),
                                      infoLine("VokAoRegisterListenerNoLock -"),
                                      infoLine("VokAoCmdRecover -"),
                              }));

    // Results reach the callers' callables again.
    device().clearCapture();
    EXPECT_EQ(device().aoDone(3, 1, "r"), 1);
    EXPECT_EQ(device().aoDone(9, 2, "s"), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 0 1 \"r\"", "cb B 0 2 \"s\""));

    // The registry was rebuilt whole: the next death replays the same.
    device().clearCapture();
    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(serviceCalls(),
                ElementsAre("svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")",
                            "svc ao registerListener(L5, 3, 1, 2)",
                            "svc ao registerPipelineWithParams(7, \"P7\")",
                            "svc ao registerListener(L6, 9, 4, 5)"));
}

// Even with nothing recorded the dead wrapper is destroyed (its recipient deleted, with no unlink
// of the dead binder) and a new one connected and initialised.
TEST_F(AoTest, EmptyRegistryStillReconnectsAndInitialises) {
    device().setTracing(true);
    connect();
    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(std::vector<Matcher<std::string>>{
                        diedLine(), errorLine("ao Service died, start recover !"),
                        infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                        infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                        infoLine("VokAoInitNoLock -"), infoLine("VokAoCmdRecover -")}));
    const std::string service = "vendor.zantu.hardware.aoservice.IAOService";
    EXPECT_THAT(
            platformCalls(device()),
            ElementsAre(
                    "AIBinder_DeathRecipient_delete(R1)", "AIBinder_DeathRecipient_new() = R2",
                    "AIBinder_DeathRecipient_setOnUnlinked(R2)",
                    "AServiceManager_isDeclared(\"" + std::string(kInstance) + "\") = true",
                    "AServiceManager_checkService(\"" + std::string(kInstance) + "\") = " + service,
                    "AIBinder_linkToDeath(" + service + ", R2, W) = 0"));
}

// A service that is not back within the look-ups: the records are kept (not forgotten, and not
// looked up again for each of them) and registered again as soon as the service is registered,
// with no call made.
TEST_F(AoTest, ServiceThatComesBackLateIsReplayedOnItsRegistration) {
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_EQ(ao().registerListener(recorder("A"), 3, 1, 2), 0);
    device().clearCapture();

    ASSERT_TRUE(device().kill(Service::Ao));
    std::vector<Matcher<std::string>> recovery = {
            diedLine(), errorLine("ao Service died, start recover !"),
            infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +")};
    for (const std::string& line : lookupsGivingUp()) recovery.push_back(line);
    recovery.push_back(errorLine("ao getService failed !"));
    recovery.push_back(infoLine("VokAoCmdRecover -"));
    EXPECT_THAT(aoTimeline(), ElementsAreArray(recovery));

    // No call: the registration itself brings the records back.
    device().clearCapture();
    ASSERT_TRUE(device().start(Service::Ao));
    waitIdle();
    EXPECT_THAT(
            aoTimeline(),
            ElementsAre(infoLine("ao Service registered, start recover !"),
                        infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                        infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                        infoLine("VokAoInitNoLock -"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                        "svc ao registerPipelineWithParams(3, \"P3\")",
                        infoLine("remaining parameters size: 1"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                        infoLine("VokAoRegisterListenerNoLock +"),
                        "svc ao registerListener(L2, 3, 1, 2)",
                        infoLine("remaining parameters size: 1"),
                        infoLine("client remain pipelineId: 3, parameter: P3"),
                        infoLine("VokAoRegisterListenerNoLock -"), infoLine("VokAoCmdRecover -")));

    device().clearCapture();
    EXPECT_EQ(device().aoDone(3, 1, "r"), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 0 1 \"r\""));
}

// A call that reaches the service before its registration counts replays the records itself;
// the notification that follows finds nothing waiting and writes nothing.
TEST_F(AoTest, CallThatConnectsFirstReplaysAndTheNotificationWritesNothing) {
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_TRUE(device().kill(Service::Ao));
    // Counted as registered only once the call's first look-up has failed.
    ASSERT_TRUE(device().start(Service::Ao, 1));
    waitIdle();
    device().clearCapture();

    EXPECT_EQ(ao().runCommand("c", "p"), 0);
    waitIdle();
    EXPECT_THAT(
            aoTimeline(),
            ElementsAre(infoLine("VokAoRunCommandWithParams +"),
                        infoLine("remain rery getService count: 19"), "pause 500000",
                        infoLine("link to ao aidl service 0"), infoLine("VokAoCmdRecover +"),
                        infoLine("VokAoInitNoLock +"), "svc ao init(\"3\")",
                        infoLine("VokAoInitNoLock -"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                        "svc ao registerPipelineWithParams(3, \"P3\")",
                        infoLine("remaining parameters size: 1"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                        infoLine("VokAoCmdRecover -"), "svc ao runCommandWithParams(\"c\", \"p\")",
                        infoLine("VokAoRunCommandWithParams -")));
}

// Unloading deletes the request to be told: a later registration reaches nothing.
TEST_F(AoTest, UnloadEndsTheWaitForTheService) {
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_TRUE(device().kill(Service::Ao));
    device().setTracing(true);
    device().clearCapture();
    unloadLibrary();
    EXPECT_THAT(platformCalls(device()),
                ElementsAre("AServiceManager_NotificationRegistration_delete(N1)"));

    device().clearCapture();
    ASSERT_TRUE(device().start(Service::Ao));
    waitIdle();
    EXPECT_THAT(aoTimeline(), ElementsAre());
}

// While the service is still away the records survive failed calls too.
TEST_F(AoTest, RecordsSurviveCallsWhileTheServiceIsAway) {
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_EQ(ao().unregisterListener(3, 0), kVokAoUnreachable);
    device().clearCapture();
    ASSERT_TRUE(device().start(Service::Ao));
    waitIdle();
    EXPECT_THAT(serviceCalls(),
                ElementsAre("svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")"));
}

// An entry point called while the recovery holds the lock (here: while it waits for the new
// instance) waits for it, then uses the wrapper the recovery connected.
TEST_F(AoTest, EntryPointDuringRecoveryWaitsAndUsesTheNewWrapper) {
    ASSERT_EQ(ao().registerPipeline(5, "A"), 0);
    ASSERT_TRUE(device().kill(Service::Ao, Device::Kill::Hold));
    ASSERT_TRUE(device().start(Service::Ao, 1));
    device().clearCapture();

    std::thread caller;
    std::atomic<int32_t> result{1};
    std::atomic<bool> returned{false};
    AoEntryPoints* library = &ao();
    host::pause::atPause(1, [&] {
        caller = std::thread([&] {
            result = library->runCommand("during", "recovery");
            returned = true;
            locks::wake();
        });
        // Back to the recovery once the caller waits for the library's lock (or, if the
        // library let it through, once it is done, which the timeline then shows).
        locks::waitForBlockedLocker([&] { return returned.load(); });
    });
    device().release();
    caller.join();
    waitIdle();

    EXPECT_EQ(result, 0);
    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(std::vector<Matcher<std::string>>{
                        diedLine(), errorLine("ao Service died, start recover !"),
                        infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                        infoLine("remain rery getService count: 19"), "pause 500000",
                        infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                        infoLine("VokAoInitNoLock -"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                        "svc ao registerPipelineWithParams(5, \"A\")",
                        infoLine("remaining parameters size: 1"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                        infoLine("VokAoCmdRecover -"), infoLine("VokAoRunCommandWithParams +"),
                        "svc ao runCommandWithParams(\"during\", \"recovery\")",
                        infoLine("VokAoRunCommandWithParams -")}));
}

// The new instance dies while the recovery registers with it: what failed because of that
// death is kept as it was, and the recovery that the second death starts registers it again.
TEST_F(AoTest, NewServiceDyingDuringTheReplayKeepsTheRecords) {
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_EQ(ao().registerListener(recorder("A"), 3, 1, 2), 0);
    ASSERT_EQ(ao().registerPipeline(5, "P5"), 0);
    ASSERT_TRUE(device().killOn(Service::Ao, "registerPipelineWithParams", true));
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(aoTimeline(), ElementsAreArray(std::vector<Matcher<std::string>>{
                                      diedLine(), errorLine("ao Service died, start recover !"),
                                      infoLine("VokAoCmdRecover +"), infoLine("VokAoInitNoLock +"),
                                      infoLine("link to ao aidl service 0"), "svc ao init(\"3\")",
                                      infoLine("VokAoInitNoLock -"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                                      "svc ao registerPipelineWithParams(3, \"P3\")",
                                      errorLine("RegisterPipelineWithParams service error !"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                                      infoLine("VokAoRegisterListenerNoLock +"),
                                      errorLine("RegisterListener service error !"),
                                      infoLine("VokAoRegisterListenerNoLock -"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                                      errorLine("RegisterPipelineWithParams service error !"),
                                      infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                                      infoLine("VokAoCmdRecover -")}));

    ASSERT_TRUE(device().start(Service::Ao));
    device().clearCapture();
    device().release();
    EXPECT_THAT(serviceCalls(),
                ElementsAre("svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")",
                            "svc ao registerListener(L2, 3, 1, 2)",
                            "svc ao registerPipelineWithParams(5, \"P5\")"));
    device().clearCapture();
    EXPECT_EQ(device().aoDone(3, 1, "r"), 1);
    waitIdle();
    EXPECT_THAT(callables(), ElementsAre("cb A 0 1 \"r\""));
}

// A pipeline registered with an empty string and never given a listener is not replayed, and
// so is gone after the first recovery.
TEST_F(AoTest, EntryWithNothingToReplayIsDropped) {
    ASSERT_EQ(ao().registerPipeline(8, ""), 0);
    ASSERT_TRUE(device().restart(Service::Ao));
    device().clearCapture();
    EXPECT_EQ(ao().unregisterListener(99, 0), 0);
    EXPECT_THAT(aoTimeline(), ElementsAre(infoLine("VokAoUnregisterListener +"),
                                          "svc ao unregisterListener(99, 0)",
                                          infoLine("VokAoUnregisterListener -")));
}

}  // namespace
}  // namespace vok::test::ao
