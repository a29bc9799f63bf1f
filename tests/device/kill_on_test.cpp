// The kill-on-operation fault: the instance that receives the armed operation records it and dies
// before answering, seen from the host process through the generated proxies.
#include <gmock/gmock.h>
#include <host/device_test.h>

#include "support.h"

namespace vok::test {
namespace {

using host::device::Device;
using host::device::DeviceTest;
using ::testing::ElementsAre;

class KillOn : public DeviceTest {};

TEST_F(KillOn, TheCallIsRecordedAndFailsAsToADeadProcess) {
    auto proxy = connect<druvo::IDRUVOService>(Service::Druvo);
    ASSERT_NE(proxy, nullptr);
    DeathWatch watch(proxy->asBinder());
    ASSERT_EQ(watch.link(), STATUS_OK);
    ASSERT_TRUE(device().killOn(Service::Druvo, "sendCommonData"));

    // Other operations are not trapped.
    int32_t answer = 1;
    EXPECT_TRUE(proxy->unregisterClient(druvo::DRUVOClientHandleType{}, &answer).isOk());
    ndk::ScopedAStatus status = proxy->sendCommonData(1, 2, &answer);
    EXPECT_EQ(status.getStatus(), STATUS_DEAD_OBJECT);
    EXPECT_FALSE(device().isRunning(Service::Druvo));
    waitIdle();
    EXPECT_EQ(watch.deaths(), 1);
    EXPECT_THAT(serviceCalls(),
                ElementsAre("svc druvo unregisterClient(0)", "svc druvo sendCommonData(1, 2)"));

    // One shot: the next instance answers.
    ASSERT_TRUE(device().start(Service::Druvo));
    auto next = connect<druvo::IDRUVOService>(Service::Druvo);
    EXPECT_TRUE(next->sendCommonData(3, 4, &answer).isOk());
}

// Armed while no instance runs, it waits for a later one; with hold its death is kept back.
TEST_F(KillOn, LaterInstanceAndHeldDeath) {
    ASSERT_TRUE(device().kill(Service::Ao));
    ASSERT_TRUE(device().killOn(Service::Ao, "init", true));
    ASSERT_TRUE(device().start(Service::Ao));
    auto proxy = connect<ao::IAOService>(Service::Ao);
    ASSERT_NE(proxy, nullptr);
    DeathWatch watch(proxy->asBinder());
    ASSERT_EQ(watch.link(), STATUS_OK);

    int32_t answer = 1;
    EXPECT_EQ(proxy->init("x", &answer).getStatus(), STATUS_DEAD_OBJECT);
    waitIdle();
    EXPECT_EQ(watch.deaths(), 0);
    device().release();
    EXPECT_EQ(watch.deaths(), 1);
}

TEST_F(KillOn, UnknownOperationArmsNothing) {
    EXPECT_FALSE(device().killOn(Service::Face, "reserved1"));
    EXPECT_FALSE(device().killOn(Service::Ao, "frob"));
    auto proxy = connect<face::IBiometricsFaceRecognize>(Service::Face);
    int32_t answer = 1;
    EXPECT_TRUE(proxy->reserved1(&answer).isOk());
    EXPECT_TRUE(device().isRunning(Service::Face));
}

}  // namespace
}  // namespace vok::test
