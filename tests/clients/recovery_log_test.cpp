// What a device's log shows of a recovery besides the library's own lines: nothing. The dead
// wrapper is destroyed inside its own death notification, where an unlink of the dead binder
// could only fail and binder would log an error for it. The same for every watched client.
#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client_table.h"
#include "client_test.h"

namespace vok::test {
namespace {

using host::device::Device;
using host::device::LogLine;

class RecoveryLogTest : public ClientTest, public ::testing::WithParamInterface<Client> {
  protected:
    const Client& client() const { return GetParam(); }
    // The lines under any tag but the library's.
    std::vector<LogLine> platformLines() const {
        const std::set<std::string> own = {kAoTag, kDruvoTag, kMotionTag, kFaceTag};
        std::vector<LogLine> out;
        for (const LogLine& line : logLines()) {
            if (own.count(line.tag) == 0) out.push_back(line);
        }
        return out;
    }
};

TEST_P(RecoveryLogTest, RecoveriesWriteNoPlatformLine) {
    struct Case {
        const char* name;
        std::function<bool(Device&)> recover;
    };
    const Case cases[] = {
            {"killed and started again",
             [&](Device& d) { return d.kill(client().service) && d.start(client().service); }},
            {"restarted", [&](Device& d) { return d.restart(client().service); }},
            {"notified while held",
             [&](Device& d) {
                 if (!d.kill(client().service, Device::Kill::Hold)) return false;
                 d.release();
                 return d.start(client().service);
             }},
    };
    ASSERT_TRUE(client().registerOne(library(), device()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().clearCapture();
        ASSERT_TRUE(c.recover(device()));
        waitIdle();
        EXPECT_THAT(
                timelineOf(client().tag),
                ::testing::Contains(infoLine(client().tag, std::string(client().recover) + " -")));
        EXPECT_THAT(platformLines(), ::testing::IsEmpty());
        // The record came back each time.
        device().clearCapture();
        EXPECT_EQ(client().deliver(device()), 1);
        waitIdle();
        EXPECT_THAT(callables(), ::testing::ElementsAre(client().delivered));
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, RecoveryLogTest, ::testing::ValuesIn(clients()),
                         [](const ::testing::TestParamInfo<Client>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test
