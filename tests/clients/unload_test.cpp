// A service's death that meets the library's unload: the unload neither frees what the death's
// handling still reaches nor lets it start a recovery, and it waits for a recovery already
// running. The same for every watched client.
#include <gmock/gmock.h>
#include <host/binder_control.h>
#include <host/pause.h>

#include <string>
#include <thread>
#include <vector>

#include "client_library.h"
#include "client_table.h"
#include "library_locks.h"

namespace vok::test {
namespace {

using host::device::Device;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

class UnloadTest : public ClientTest, public ::testing::WithParamInterface<Client> {
  protected:
    const Client& client() const { return GetParam(); }
    std::vector<std::string> lines() const { return timelineOf(client().tag); }
    std::string diedLine() const {
        return "E/" + std::string(client().tag) + ": [a-z]+ Service \\[0x[0-9a-f]+\\] died !";
    }
};

// The death was taken for delivery before the unload unlinked it, and its notification comes
// only once the unlink and the recipient's deletion have returned: it finds its cookie, starts
// nothing, and the unload ends only after it.
TEST_P(UnloadTest, DeathDeliveredAfterItsUnlinkStartsNothing) {
    ASSERT_TRUE(client().registerOne(library(), device()));
    host::binder::holdDeathDeliveriesUntilUnlinked(true);
    ASSERT_TRUE(device().kill(client().service, Device::Kill::NoWait));
    host::binder::waitForHeldDeathDelivery();
    device().clearCapture();

    library().unload();
    host::binder::holdDeathDeliveriesUntilUnlinked(false);
    waitIdle();
    EXPECT_THAT(lines(), ElementsAre(MatchesRegex(diedLine())));
    EXPECT_THAT(device().serviceCallLines(), IsEmpty());
}

// A recovery that runs when the unload begins ends first; the unload's destruction of the
// client's state waits for it, and nothing of the library runs afterwards.
TEST_P(UnloadTest, RecoveryUnderWayEndsBeforeTheUnload) {
    ASSERT_TRUE(client().registerOne(library(), device()));
    std::thread unloader;
    host::pause::atPause(1, [&] {
        const uint64_t before = locks::lockCalls();
        unloader = std::thread([this] { library().unload(); });
        // Only a close that has to wait takes a lock at unload.
        locks::waitForBlockedLocker([&] { return locks::lockCalls() > before; });
    });
    ASSERT_TRUE(device().kill(client().service));
    unloader.join();
    std::vector<std::string> seen = lines();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), infoLine(client().tag, std::string(client().recover) + " -"));

    device().clearCapture();
    ASSERT_TRUE(device().start(client().service));
    waitIdle();
    EXPECT_THAT(device().timeline(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Clients, UnloadTest, ::testing::ValuesIn(clients()),
                         [](const ::testing::TestParamInfo<Client>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test
