// Unloading the library: it destroys a connected wrapper (removing its death link) without taking
// the library's lock. That loading does nothing is checked with every client (tests/clients).
#include <gmock/gmock.h>

#include "ao_test.h"
#include "library_locks.h"

namespace vok::test::ao {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(AoTest, UnloadUnlinksTheConnectedWrapperWithoutLocking) {
    connect();
    device().setTracing(true);
    uint64_t locksBefore = locks::lockCalls();
    unloadLibrary();
    EXPECT_EQ(locks::lockCalls(), locksBefore);
    // Only platform calls: no log line, no service call. Their order is kept: the unlink names
    // the recipient that the delete ends.
    EXPECT_EQ(device().timeline().size(), 2u);
    EXPECT_THAT(platformCalls(device()),
                ElementsAre("AIBinder_unlinkToDeath(vendor.zantu.hardware.aoservice.IAOService, "
                            "R1, W) = 0",
                            "AIBinder_DeathRecipient_delete(R1)"));

    // The link is gone: the death reaches no one.
    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(device().timeline(), IsEmpty());
}

TEST_F(AoTest, UnloadAfterAFailedConnectionTouchesNothing) {
    device().undeclare(Service::Ao);
    ASSERT_EQ(ao().init("x"), kVokAoUnreachable);
    device().setTracing(true);
    device().clearCapture();
    unloadLibrary();
    EXPECT_THAT(device().timeline(), IsEmpty());
}

}  // namespace
}  // namespace vok::test::ao
