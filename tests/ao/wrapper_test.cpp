// The connection lifecycle of one wrapper on its own, for what the entry points never do: a
// second Connect, a null death callback, a null cookie, and destroying wrappers in each state.
#include <gmock/gmock.h>
#include <host/device_test.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "AidlAoHalWrapper.h"
#include "local_service.h"

namespace vok::test {
namespace {

using host::device::Service;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::atomic<int> gFirstDeaths{0};
std::atomic<int> gSecondDeaths{0};
void firstDied() {
    ++gFirstDeaths;
}
void secondDied() {
    ++gSecondDeaths;
}

std::string diedText(const void* wrapper) {
    char text[64];
    snprintf(text, sizeof(text), "ao Service [%p] died !", wrapper);
    return text;
}

class AoWrapperTest : public host::device::DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        gFirstDeaths = 0;
        gSecondDeaths = 0;
    }
    std::vector<host::device::LogLine> aoLog() const { return logLines(kAoLogTag); }
    // Trace lines without their results' pointers: "NAME(BINDER, RECIPIENT) = RESULT".
    std::vector<std::string> deathCalls() {
        std::vector<std::string> out;
        for (const auto& call : device().traces()) {
            if (call.name.find("Death") == std::string::npos) continue;
            out.push_back(call.name + (call.result.empty() ? "" : " = " + call.result));
        }
        return out;
    }
};

TEST_F(AoWrapperTest, SecondConnectKeepsTheFirstCallbackAndDoesNothing) {
    AidlAoHalWrapper wrapper;
    ASSERT_TRUE(wrapper.Connect(firstDied));
    device().clearCapture();
    EXPECT_TRUE(wrapper.Connect(secondDied));
    EXPECT_THAT(timeline(), IsEmpty());

    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(aoLog(), ElementsAre(host::device::error(kAoLogTag, diedText(&wrapper))));
    EXPECT_EQ(gFirstDeaths.load(), 1);
    EXPECT_EQ(gSecondDeaths.load(), 0);
}

TEST_F(AoWrapperTest, NullDeathCallbackWritesOnlyTheDeathLine) {
    AidlAoHalWrapper wrapper;
    ASSERT_TRUE(wrapper.Connect(nullptr));
    device().clearCapture();
    ASSERT_TRUE(device().kill(Service::Ao));
    EXPECT_THAT(aoLog(), ElementsAre(host::device::error(kAoLogTag, diedText(&wrapper))));
}

TEST_F(AoWrapperTest, NullCookieDoesNothing) {
    AidlAoHalWrapper::ServiceDied(nullptr);
    EXPECT_THAT(timeline(), IsEmpty());
}

TEST_F(AoWrapperTest, DestructionUnlinksOnlyWhatItLinked) {
    struct Case {
        const char* name;
        std::function<void(host::device::Device&)> prepare;
        bool connected;
        std::vector<::testing::Matcher<std::string>> destruction;
    };
    std::shared_ptr<LocalAoService> local;
    const Case cases[] = {
            {"watched",
             [](host::device::Device&) {},
             true,
             {"AIBinder_unlinkToDeath = 0", "AIBinder_DeathRecipient_delete"}},
            // The link was refused: there is no link to unlink, the recipient still goes.
            {"unwatched",
             [&local](host::device::Device& d) { local = LocalAoService::replace(d); },
             true,
             {"AIBinder_DeathRecipient_delete"}},
            // Never connected: nothing to unlink, the recipient still goes.
            {"not declared",
             [](host::device::Device& d) { d.undeclare(Service::Ao); },
             false,
             {"AIBinder_DeathRecipient_delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().declare(Service::Ao);
        if (!device().isRunning(Service::Ao)) {
            ASSERT_TRUE(device().start(Service::Ao));
        }
        c.prepare(device());
        auto wrapper = std::make_unique<AidlAoHalWrapper>();
        EXPECT_EQ(wrapper->Connect(firstDied), c.connected);
        device().setTracing(true);
        device().clearCapture();
        wrapper.reset();
        device().setTracing(false);
        EXPECT_THAT(deathCalls(), ::testing::ElementsAreArray(c.destruction));
        // The destructor neither logs nor reports a death.
        EXPECT_THAT(aoLog(), IsEmpty());
        waitIdle();
        EXPECT_EQ(gFirstDeaths.load(), 0);
    }
}

// Linked after the death but before this process was told of it: the destructor unlinks it as any
// other (binder refuses an unlink only once the death was delivered), so no death is reported.
TEST_F(AoWrapperTest, DestructionUnlinksALinkMadeAfterTheDeath) {
    ASSERT_TRUE(device().killAtLink(Service::Ao, true));
    auto wrapper = std::make_unique<AidlAoHalWrapper>();
    ASSERT_TRUE(wrapper->Connect(firstDied));
    device().setTracing(true);
    device().clearCapture();
    wrapper.reset();
    device().setTracing(false);
    EXPECT_THAT(deathCalls(),
                ElementsAre("AIBinder_unlinkToDeath = 0", "AIBinder_DeathRecipient_delete"));
    device().release();
    EXPECT_THAT(aoLog(), IsEmpty());
    EXPECT_EQ(gFirstDeaths.load(), 0);
}

}  // namespace
}  // namespace vok::test
