// Tests of one program against one Device, with the library linked and loaded for the whole
// program, as a daemon's tests have it: each test starts from resetServices() and undoes what it
// registered, so every state it asserts is absolute and the tests pass in any order in one
// process (the suite also runs the program shuffled, with several seeds).
#include <VokClient.h>
#include <android/binder_process.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/device.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::device::Answer;
using host::device::Device;
using host::device::DruvoClient;
using host::device::Service;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Device* gDevice = nullptr;

// What the callables were told, shared with them: they may run after the test has ended.
class Heard {
  public:
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

  private:
    mutable std::mutex mutex;
    std::vector<std::string> seen;
};

class OneDevice : public ::testing::Test {
  protected:
    void SetUp() override { device().resetServices(); }
    void TearDown() override { Device::waitIdle(); }

    static Device& device() { return *gDevice; }

    AoListenerCallback aoCallable() {
        return [heard = heard](int32_t errcode, uint32_t value, std::string data) {
            heard->add("ao " + std::to_string(errcode) + " " + std::to_string(value) + " " + data);
        };
    }
    MotionEventCallback motionCallable() {
        return [heard = heard](int32_t type, std::vector<int32_t> data) {
            heard->add("motion " + std::to_string(type) + " " + host::device::formatList(data));
        };
    }
    DruvoClientCallback druvoCallable() {
        return [heard = heard](int32_t code, std::vector<int32_t>, std::vector<int64_t>) {
            heard->add("druvo " + std::to_string(code));
        };
    }

    const std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(OneDevice, AListenerIsTheFirstCallbackTheDeviceSees) {
    ASSERT_EQ(VokAoRegisterListener(aoCallable(), 3, 1, 2), kVokOk);
    EXPECT_THAT(device().serviceCallLines(), ElementsAre("svc ao registerListener(L1, 3, 1, 2)"));
    EXPECT_EQ(device().aoDone(3, 42, "lift"), 1);
    Device::waitIdle();
    EXPECT_THAT(heard->lines(), ElementsAre("ao 0 42 lift"));
    EXPECT_EQ(VokAoUnregisterListener(3, 1), kVokOk);
}

TEST_F(OneDevice, AnAnswerSetByATestIsItsOwn) {
    ASSERT_TRUE(device().setAnswer(Service::Ao, "init", Answer::ok(7)));
    EXPECT_EQ(VokAoInit("set"), 7);
}

TEST_F(OneDevice, TheServiceAnswersZeroAndHasSeenOnlyThisTestsCall) {
    EXPECT_EQ(VokAoInit("plain"), kVokOk);
    EXPECT_THAT(device().serviceCallLines(), ElementsAre("svc ao init(\"plain\")"));
}

TEST_F(OneDevice, CameraHandlesCountFromOne) {
    ASSERT_EQ(VokDruvoRegisterClient(druvoCallable(), 2), kVokOk);
    EXPECT_THAT(device().druvoClients(), ElementsAre(DruvoClient{1, 2, "L1"}));
    EXPECT_EQ(VokDruvoUnregisterClient(2), kVokOk);
}

TEST_F(OneDevice, AFirstHandleSetByATestIsItsOwn) {
    device().setDruvoHandleStart(40);
    ASSERT_EQ(VokDruvoRegisterClient(druvoCallable(), 2), kVokOk);
    EXPECT_THAT(device().druvoClients(), ElementsAre(DruvoClient{40, 2, "L1"}));
    EXPECT_EQ(VokDruvoUnregisterClient(2), kVokOk);
}

TEST_F(OneDevice, TheFaceServiceHasReceivedOnlyThisTestsCommand) {
    const uint8_t data[] = {5};
    EXPECT_EQ(VokFaceIdSendCommand(1, data, 1), kVokOk);
    EXPECT_THAT(device().faceCommands(), ElementsAre(std::make_pair(1, std::vector<uint8_t>{5})));
}

TEST_F(OneDevice, AServiceUndeclaredOrStoppedByATestIsBackForTheNext) {
    const uint8_t data[] = {5};
    device().undeclare(Service::Face);
    EXPECT_EQ(VokFaceIdSendCommand(1, data, 1), kVokFaceUnreachable);
    device().declare(Service::Face);
    ASSERT_TRUE(device().kill(Service::Face));
    EXPECT_EQ(VokFaceIdSendCommand(1, data, 1), kVokFaceUnreachable);
}

TEST_F(OneDevice, ANestedCallbackSetByATestIsItsOwn) {
    ASSERT_TRUE(device().setNested(Service::Motion, true));
    EXPECT_EQ(VokMotionRegisterCallback(motionCallable()), kVokOk);
    EXPECT_THAT(heard->lines(), ElementsAre("motion 999 []"));
    // An empty callable is recorded, and not registered again after a death.
    EXPECT_EQ(VokMotionRegisterCallback(MotionEventCallback()), kVokOk);
}

TEST_F(OneDevice, MotionEventsReachTheOnlyCallbackRegistered) {
    ASSERT_EQ(VokMotionRegisterCallback(motionCallable()), kVokOk);
    EXPECT_THAT(device().motionCallbacks(), ElementsAre("L1"));
    EXPECT_THAT(heard->lines(), IsEmpty());
    EXPECT_EQ(device().motionEvent(5, {1, 2}), 1);
    Device::waitIdle();
    EXPECT_THAT(heard->lines(), ElementsAre("motion 5 [1, 2]"));
    EXPECT_EQ(VokMotionRegisterCallback(MotionEventCallback()), kVokOk);
}

}  // namespace

// The pool first, as in a daemon's own main(), then the one device of the whole program.
int main(int argc, char** argv) {
    ABinderProcess_setThreadPoolMaxThreadCount(3);
    ABinderProcess_startThreadPool();
    ::testing::InitGoogleMock(&argc, argv);
    Device device;
    gDevice = &device;
    int status = RUN_ALL_TESTS();
    Device::waitIdle();
    return status;
}
