// The connection lifecycle of one wrapper on its own, for what the entry points never do: a
// second Connect, a null death callback, a null cookie, and destroying wrappers in each state.
#include <gmock/gmock.h>
#include <host/device_test.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AidlAoHalWrapper.h"
#include "local_service.h"

namespace vok::test {
namespace {

using host::device::Service;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Deaths reported to each of two callbacks; each test starts from none.
std::atomic<int> firstDeaths{0};
std::atomic<int> secondDeaths{0};
void firstDied() {
    ++firstDeaths;
}
void secondDied() {
    ++secondDeaths;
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
        firstDeaths = 0;
        secondDeaths = 0;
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
    EXPECT_EQ(firstDeaths.load(), 1);
    EXPECT_EQ(secondDeaths.load(), 0);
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

struct DestructionCase {
    const char* name;
    // The device before the wrapper connects; a local service it registers is kept in *local.
    std::function<void(host::device::Device&, std::shared_ptr<LocalAoService>* local)> prepare;
    bool connected;
    std::vector<std::string> destruction;  // deathCalls() of the destructor
};

void PrintTo(const DestructionCase& c, std::ostream* os) {
    *os << c.name;
}

const DestructionCase kDestructions[] = {
        {"Watched",
         [](host::device::Device&, std::shared_ptr<LocalAoService>*) {},
         true,
         {"AIBinder_unlinkToDeath = 0", "AIBinder_DeathRecipient_delete"}},
        // The link was refused: there is no link to unlink, the recipient still goes.
        {"Unwatched",
         [](host::device::Device& d, std::shared_ptr<LocalAoService>* local) {
             *local = LocalAoService::replace(d);
         },
         true,
         {"AIBinder_DeathRecipient_delete"}},
        // Never connected: nothing to unlink, the recipient still goes.
        {"NotDeclared",
         [](host::device::Device& d, std::shared_ptr<LocalAoService>*) {
             d.undeclare(Service::Ao);
         },
         false,
         {"AIBinder_DeathRecipient_delete"}},
};

class Destruction : public AoWrapperTest, public ::testing::WithParamInterface<DestructionCase> {};

// The calls in their order, which is the behaviour: the unlink names the recipient that goes
// after it.
TEST_P(Destruction, UnlinksOnlyWhatItLinked) {
    const DestructionCase& c = GetParam();
    std::shared_ptr<LocalAoService> local;
    c.prepare(device(), &local);
    auto wrapper = std::make_unique<AidlAoHalWrapper>();
    EXPECT_EQ(wrapper->Connect(firstDied), c.connected);
    device().setTracing(true);
    device().clearCapture();
    wrapper.reset();
    device().setTracing(false);
    EXPECT_THAT(deathCalls(), ElementsAreArray(c.destruction));
    // The destructor neither logs nor reports a death.
    EXPECT_THAT(aoLog(), IsEmpty());
    waitIdle();
    EXPECT_EQ(firstDeaths.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ao, Destruction, ::testing::ValuesIn(kDestructions),
                         [](const ::testing::TestParamInfo<DestructionCase>& info) {
                             return std::string(info.param.name);
                         });

// Linked after the death but before this process was told of it: the destructor unlinks it as any
// other (binder refuses an unlink only once the death was delivered), so no death is reported.
// In order, as above.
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
    EXPECT_EQ(firstDeaths.load(), 0);
}

}  // namespace
}  // namespace vok::test
