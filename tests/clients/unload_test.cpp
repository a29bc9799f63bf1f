// A service's death that meets the library's unload, as a device process unloads it: at exit,
// its static destructors run while binder threads go on. The death's handling touches nothing
// the unload freed and starts no recovery, and the unload waits for a recovery already running.
// The same for every watched client. Each case runs in a child process that exits; a handler
// registered before the library was loaded runs after its destructors and checks what happened.
#include <gmock/gmock.h>
#include <host/binder_control.h>
#include <host/pause.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client_table.h"
#include "client_test.h"
#include "library_locks.h"

namespace vok::test {
namespace {

using host::device::Device;

// What the exit handler checks, once everything else has run: true when all went as it should.
std::function<bool()> atExitCheck;

void checkAtExit() {
    // A death held in its window is delivered only now, after the library's destructors.
    host::binder::holdStartedDeathDeliveries(false);
    host::binder::waitUntilIdle();
    _exit(atExitCheck() ? 0 : 1);
}

class UnloadTest : public ClientTest, public ::testing::WithParamInterface<Client> {
  protected:
    const Client& client() const { return GetParam(); }
    std::vector<std::string> lines() const { return timelineOf(client().tag); }

    // From here the library is the one the process unloads at exit, after check has been set.
    ClientLibrary& loadForExit(std::function<bool()> check) {
        library().unload();
        atExitCheck = std::move(check);
        atexit(checkAtExit);
        // Left to exit, which runs its destructors.
        return *new ClientLibrary();
    }

    // The lines seen, on standard error, for a failed check.
    bool report(bool ok) const {
        if (!ok) {
            for (const std::string& line : lines()) fprintf(stderr, "%s\n", line.c_str());
        }
        return ok;
    }
};

// The death was taken for delivery before the unload unlinked it, and its notification comes
// only after the library's destructors have run: it finds its cookie and starts nothing.
TEST_P(UnloadTest, DeathDeliveredAfterItsUnlinkStartsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                const std::regex died("E/" + std::string(client().tag) +
                                      ": [a-z]+ Service \\[0x[0-9a-f]+\\] died !");
                ClientLibrary& loaded = loadForExit([&] {
                    std::vector<std::string> seen = lines();
                    return report(seen.size() == 1 && std::regex_match(seen[0], died) &&
                                  device().serviceCallLines().empty());
                });
                if (!client().registerOne(loaded, device())) _exit(2);
                host::binder::holdStartedDeathDeliveries(true);
                device().kill(client().service, Device::Kill::NoWait);
                host::binder::waitForHeldDeathDelivery();
                device().clearCapture();
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
}

// A recovery that runs when the unload begins ends first: the destruction of the client's state
// waits for it.
TEST_P(UnloadTest, RecoveryUnderWayEndsBeforeTheUnload) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                const std::string recovered =
                        infoLine(client().tag, std::string(client().recover) + " -");
                ClientLibrary& loaded = loadForExit([&] {
                    std::vector<std::string> seen = lines();
                    return report(!seen.empty() && seen.back() == recovered);
                });
                if (!client().registerOne(loaded, device())) _exit(2);
                std::thread exiting;
                host::pause::atPause(1, [&] {
                    const uint64_t before = locks::lockCalls();
                    exiting = std::thread([] { exit(0); });
                    // Only a close that has to wait takes a lock while the library unloads.
                    locks::waitForBlockedLocker([&] { return locks::lockCalls() > before; });
                });
                device().kill(client().service, Device::Kill::NoWait);
                // The exit ends the process.
                for (;;) pause();
            },
            ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Clients, UnloadTest, ::testing::ValuesIn(clients()),
                         [](const ::testing::TestParamInfo<Client>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test
