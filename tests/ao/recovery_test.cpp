// What the library does on its own when the AO service dies: a new connection, init with "3"
// and every record registered again.
#include <gmock/gmock.h>
#include <host/pause.h>

#include "ao_test.h"
#include "waiting_caller.h"

namespace vok::test::ao {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

class AoRecovery : public AoTest {
  protected:
    // Pipeline 3 with its parameter "P3" and a listener, 1 and 2, whose callable is named A.
    void registerPipelineThree() {
        ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
        ASSERT_EQ(ao().registerListener(recorder("A"), 3, 1, 2), 0);
    }
    // A result of pipeline 3 reaches A.
    void expectResultReachesA() {
        device().clearCapture();
        EXPECT_EQ(device().aoDone(3, 1, "r"), 1);
        waitIdle();
        EXPECT_THAT(callables(), ElementsAre("cb A 0 1 \"r\""));
    }
};

TEST_F(AoTest, ThreeEntriesAreReplayedInPipelineOrder) {
    // Registered out of order: the replay follows the pipeline ids.
    ASSERT_EQ(ao().registerListener(recorder("B"), 9, 4, 5), 0);
    ASSERT_EQ(ao().registerPipeline(7, "P7"), 0);
    ASSERT_EQ(ao().registerPipeline(3, "P3"), 0);
    ASSERT_EQ(ao().registerListener(recorder("A"), 3, 1, 2), 0);
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(
            aoTimeline(),
            ElementsAreArray(inOrder({recovery.afterDeath(),
                                      initLines("3", {linked()}),
                                      pipelineLines(3, "P3", 1),
                                      listenerLines("L3, 3, 1, 2", {{3, "P3"}}),
                                      pipelineLines(7, "P7", 2),
                                      listenerLines("L4, 9, 4, 5", {{3, "P3"}, {7, "P7"}, {9, ""}}),
                                      {recovery.end()}})));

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
                ElementsAreArray(inOrder(
                        {recovery.afterDeath(), initLines("3", {linked()}), {recovery.end()}})));
    // Only the platform calls show how the dead wrapper went: which calls, not in which order;
    // that the new connection came after the death the timeline shows already.
    const std::string service = "vendor.zantu.hardware.aoservice.IAOService";
    EXPECT_THAT(
            platformCalls(device()),
            UnorderedElementsAre(
                    "AIBinder_DeathRecipient_delete(R1)", "AIBinder_DeathRecipient_new() = R2",
                    "AIBinder_DeathRecipient_setOnUnlinked(R2)",
                    "AServiceManager_isDeclared(\"" + std::string(kInstance) + "\") = true",
                    "AServiceManager_checkService(\"" + std::string(kInstance) + "\") = " + service,
                    "AIBinder_linkToDeath(" + service + ", R2, W) = 0"));
}

// A service that is not back within the look-ups: the records are kept (not forgotten, and not
// looked up again for each of them) and registered again as soon as the service is registered,
// with no call made.
TEST_F(AoRecovery, ServiceThatComesBackLateIsReplayedOnItsRegistration) {
    registerPipelineThree();
    device().clearCapture();

    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(aoTimeline(), ElementsAreArray(recovery.unreachableAfterDeath("VokAoInitNoLock")));

    // No call: the registration itself brings the records back.
    device().clearCapture();
    ASSERT_TRUE(device().start(Service::Ao));
    waitIdle();
    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(inOrder({{infoLine("ao Service registered, start recover !"),
                                           infoLine("VokAoCmdRecover +")},
                                          initLines("3", {linked()}),
                                          pipelineLines(3, "P3", 1),
                                          listenerLines("L2, 3, 1, 2", {{3, "P3"}}),
                                          {recovery.end()}})));

    expectResultReachesA();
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
            ElementsAreArray(inOrder({{infoLine("VokAoRunCommandWithParams +")},
                                      lookupsFailing(1),
                                      {linked(), infoLine("VokAoCmdRecover +")},
                                      initLines("3"),
                                      pipelineLines(3, "P3", 1),
                                      {recovery.end(), "svc ao runCommandWithParams(\"c\", \"p\")",
                                       infoLine("VokAoRunCommandWithParams -")}})));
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

    AoEntryPoints* library = &ao();
    WaitingCaller caller([library] { return library->runCommand("during", "recovery"); });
    host::pause::atPause(1, [&] { caller.start(); });
    device().release();
    EXPECT_EQ(caller.result(), 0);
    waitIdle();

    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(inOrder({recovery.afterDeath(),
                                          initLines("3", inOrder({lookupsFailing(1), {linked()}})),
                                          pipelineLines(5, "A", 1),
                                          {recovery.end(), infoLine("VokAoRunCommandWithParams +"),
                                           "svc ao runCommandWithParams(\"during\", \"recovery\")",
                                           infoLine("VokAoRunCommandWithParams -")}})));
}

// The new instance dies while the recovery registers with it: what failed because of that
// death is kept as it was, and the recovery that the second death starts registers it again.
TEST_F(AoRecovery, NewServiceDyingDuringTheReplayKeepsTheRecords) {
    registerPipelineThree();
    ASSERT_EQ(ao().registerPipeline(5, "P5"), 0);
    ASSERT_TRUE(device().killOn(Service::Ao, "registerPipelineWithParams", true));
    device().clearCapture();

    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(
            aoTimeline(),
            ElementsAreArray(inOrder(
                    {recovery.afterDeath(),
                     initLines("3", {linked()}),
                     traced(infoLine, "VokAoRegisterPipelineWithParamsNoLock",
                            {"svc ao registerPipelineWithParams(3, \"P3\")",
                             errorLine("RegisterPipelineWithParams service error !")}),
                     failedLines("VokAoRegisterListenerNoLock", "RegisterListener service error !"),
                     failedLines("VokAoRegisterPipelineWithParamsNoLock",
                                 "RegisterPipelineWithParams service error !"),
                     {recovery.end()}})));

    ASSERT_TRUE(device().start(Service::Ao));
    device().clearCapture();
    device().release();
    EXPECT_THAT(serviceCalls(),
                ElementsAre("svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"P3\")",
                            "svc ao registerListener(L2, 3, 1, 2)",
                            "svc ao registerPipelineWithParams(5, \"P5\")"));

    expectResultReachesA();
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
