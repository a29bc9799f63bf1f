// Loading and unloading the library with every client in it: nothing happens at load, and
// unloading destroys the connected wrappers in the reverse order of the clients' construction
// (motion, then camera always-on, then AO), each removing its death link, without taking any
// lock.
#include <VokClient.h>
#include <gmock/gmock.h>

#include "client_test.h"
#include "library_locks.h"

namespace vok::test {
namespace {

using host::device::Service;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Traced platform calls as "NAME(ARGS) = RESULT", cookies shown as W.
std::vector<std::string> platformCalls(const host::device::Device& device) {
    return tracedCalls(device, Results::Shown, Recipients::AsTraced);
}

class LoadTest : public ClientTest {
  protected:
    // One call of every client, each connecting what it keeps.
    void useEveryClient() {
        decltype(&VokAoRunCommandWithParams) aoCommand = nullptr;
        decltype(&VokFaceIdSendCommand) faceCommand = nullptr;
        decltype(&VokSendCommonData) druvoData = nullptr;
        decltype(&VokMotionSendInfo) motionInfo = nullptr;
        library().resolve("VokAoRunCommandWithParams", &aoCommand);
        library().resolve("VokFaceIdSendCommand", &faceCommand);
        library().resolve("VokSendCommonData", &druvoData);
        library().resolve("VokMotionSendInfo", &motionInfo);
        ASSERT_TRUE(aoCommand != nullptr && faceCommand != nullptr && druvoData != nullptr &&
                    motionInfo != nullptr);
        aoResult = aoCommand("c", "p");
        faceResult = faceCommand(1, nullptr, 0);
        druvoResult = druvoData(1, 2);
        motionResult = motionInfo(0, {});
    }
    int32_t aoResult = 1;
    int32_t faceResult = 1;
    int32_t druvoResult = 1;
    int32_t motionResult = 1;
};

TEST_F(LoadTest, LoadingDoesNothing) {
    library().unload();
    device().setTracing(true);
    device().clearCapture();
    uint64_t locksBefore = locks::lockCalls();
    ClientLibrary again;
    ASSERT_TRUE(again.loaded());
    EXPECT_THAT(device().timeline(), IsEmpty());
    EXPECT_EQ(locks::lockCalls(), locksBefore);
}

TEST_F(LoadTest, UnloadDestroysMotionThenCameraThenAoWithoutLocking) {
    useEveryClient();
    ASSERT_EQ(aoResult, 0);
    ASSERT_EQ(faceResult, 0);
    ASSERT_EQ(druvoResult, 0);
    ASSERT_EQ(motionResult, 0);
    device().setTracing(true);
    device().clearCapture();
    uint64_t locksBefore = locks::lockCalls();
    library().unload();
    EXPECT_EQ(locks::lockCalls(), locksBefore);
    // Only platform calls: no log line, no service call. The face client holds nothing.
    EXPECT_EQ(device().timeline().size(), 6u);
    EXPECT_THAT(platformCalls(device()),
                ElementsAre("AIBinder_unlinkToDeath(vendor.zantu.hardware.motion.IMotion, R3, W) "
                            "= 0",
                            "AIBinder_DeathRecipient_delete(R3)",
                            "AIBinder_unlinkToDeath(vendor.zantu.hardware.camera.druvo."
                            "IDRUVOService, R2, W) = 0",
                            "AIBinder_DeathRecipient_delete(R2)",
                            "AIBinder_unlinkToDeath(vendor.zantu.hardware.aoservice.IAOService, "
                            "R1, W) = 0",
                            "AIBinder_DeathRecipient_delete(R1)"));

    // The links are gone: the deaths reach no one.
    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Motion));
    ASSERT_TRUE(device().kill(Service::Druvo));
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(device().timeline(), IsEmpty());
}

TEST_F(LoadTest, UnloadAfterFailedConnectionsTouchesNothing) {
    for (Service service : {Service::Ao, Service::Druvo, Service::Motion, Service::Face}) {
        device().undeclare(service);
    }
    useEveryClient();
    EXPECT_EQ(aoResult, kVokAoUnreachable);
    EXPECT_EQ(faceResult, kVokFaceUnreachable);
    EXPECT_EQ(druvoResult, kVokDruvoRefused);
    EXPECT_EQ(motionResult, kVokMotionUnreachable);
    device().setTracing(true);
    device().clearCapture();
    library().unload();
    EXPECT_THAT(device().timeline(), IsEmpty());
}

}  // namespace
}  // namespace vok::test
