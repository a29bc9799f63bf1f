// Unloading the library with more than one client in use: unload destroys the clients in the
// reverse of their load order, camera always-on before AO, each wrapper without its client's
// lock. That loading does nothing is checked with every client (tests/clients).
#include <gmock/gmock.h>

#include "druvo_test.h"
#include "library_locks.h"

namespace vok::test::druvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The traced calls, "NAME(ARGS)", with pointers shown as W and death recipients renumbered from
// R1 in the order they appear.
std::vector<std::string> platformCalls(const host::device::Device& device) {
    return tracedCalls(device, Results::Hidden, Recipients::Renumbered);
}

TEST_F(DruvoTest, UnloadDestroysCameraAlwaysOnBeforeAo) {
    // AO first, so that neither the order of use nor of connection decides.
    ASSERT_EQ(ao().runCommand("c", "p"), 0);
    connect();
    device().setTracing(true);
    uint64_t locksBefore = locks::lockCalls();
    unloadLibrary();
    EXPECT_EQ(locks::lockCalls(), locksBefore);
    EXPECT_THAT(platformCalls(device()),
                ElementsAre("AIBinder_unlinkToDeath(vendor.zantu.hardware.camera.druvo."
                            "IDRUVOService, R1, W)",
                            "AIBinder_DeathRecipient_delete(R1)",
                            "AIBinder_unlinkToDeath(vendor.zantu.hardware.aoservice.IAOService, "
                            "R2, W)",
                            "AIBinder_DeathRecipient_delete(R2)"));

    // Both links are gone: no death reaches anyone.
    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Druvo));
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(device().timeline(), IsEmpty());
}

}  // namespace
}  // namespace vok::test::druvo
