// The face command channel: one look-up per command, no pause, no death link, nothing kept.
#include <VokClient.h>
#include <android/binder_status.h>
#include <gmock/gmock.h>
#include <host/binder_control.h>

#include <functional>

#include "client_test.h"
#include "waiting_caller.h"

namespace vok::test::face {
namespace {

using host::device::Answer;
using host::device::Device;
using host::device::Service;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Commands = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;

constexpr TagLine infoLine{'I', kFaceTag};
constexpr TagLine errorLine{'E', kFaceTag};

// These constants are spelled as the trace names its calls. The two together show how far a
// look-up got: an undeclared service stops after the first, and any other look-up goes on to the
// second.
const std::string kDeclared = "AServiceManager_isDeclared";
const std::string kLookUp = "AServiceManager_checkService";

class FaceTest : public ClientTest {
  protected:
    // A fatal assertion in the base SetUp returns from that function alone, so the check keeps
    // this one from going on to face() with a half-built fixture.
    void SetUp() override {
        ClientTest::SetUp();
        if (HasFatalFailure()) return;
        send = face().send;
        ASSERT_NE(send, nullptr);
    }

    // The names of the traced platform calls.
    std::vector<std::string> platformCalls() {
        // Keeps the names in trace order and drops the rest of each trace. Tracing has to be
        // switched on before the calls of interest, or the list misses them.
        std::vector<std::string> out;
        for (const auto& t : device().traces()) out.push_back(t.name);
        return out;
    }

    // decltype does not evaluate its operand, so the declaration supplies just the type and the
    // calls go through the pointer that face() holds. A changed signature shows up at compile
    // time.
    decltype(&VokFaceIdSendCommand) send = nullptr;
};

// One row of the table: the state to put the device in, the arguments of one command, and what
// must be seen of it from the caller's, the log's, the platform's and the service's side.
struct SendCase {
    const char* name;
    std::function<void(Device&)> prepare;
    std::vector<uint8_t> buffer;
    // Passes nullptr whatever buffer holds. An empty vector will not do for this, as its data()
    // may or may not be null.
    bool nullBuffer;
    // Given apart from buffer.size() so that the two can differ. With a real buffer it must not
    // exceed the vector's size, or the command would be asked to read past its end.
    uint32_t length;
    int32_t result;
    std::vector<std::string> lines;
    std::vector<std::string> platform;
    // Pairs of command number and bytes; left empty when the command must not reach the service.
    Commands received;
};

// GoogleTest finds this by argument-dependent look-up and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

// Has to stay above kSendCases, which copies it: objects at namespace scope in one file are
// initialized from top to bottom.
const std::vector<std::string> kLookedUp = {kDeclared, kLookUp};

// The four lines of a command answered with 0. The link line belongs to every such block, since
// each command makes its own link, so two commands in a row give eight lines.
std::vector<std::string> sent(const std::string& call) {
    return {infoLine("VokFaceIdSendCommand +"), infoLine("link to faceid aidl service 1"), call,
            infoLine("VokFaceIdSendCommand -")};
}

// Rows that reach the service end with the exit trace, even when it answers 5. Rows refused
// earlier end with their error line and have no exit trace.
const SendCase kSendCases[] = {
        {"ThreeBytes",
         [](Device&) {},
         {1, 2, 255},
         false,
         3,
         0,
         sent("svc face sendCommand(7, [1, 2, 255])"),
         kLookedUp,
         Commands{{7, {1, 2, 255}}}},
        // Exactly length bytes, not the whole buffer.
        {"LengthShorterThanTheBuffer",
         [](Device&) {},
         {1, 2, 3, 4},
         false,
         2,
         0,
         sent("svc face sendCommand(7, [1, 2])"),
         kLookedUp,
         Commands{{7, {1, 2}}}},
        {"EmptyWithABuffer",
         [](Device&) {},
         {9},
         false,
         0,
         0,
         sent("svc face sendCommand(7, [])"),
         kLookedUp,
         Commands{{7, {}}}},
        {"EmptyWithANullBuffer",
         [](Device&) {},
         {},
         true,
         0,
         0,
         sent("svc face sendCommand(7, [])"),
         kLookedUp,
         Commands{{7, {}}}},
        {"ServiceAnswers5",
         [](Device& d) { d.setAnswer(Service::Face, "sendCommand", Answer::ok(5)); },
         {1},
         false,
         1,
         5,
         {infoLine("VokFaceIdSendCommand +"), infoLine("link to faceid aidl service 1"),
          "svc face sendCommand(7, [1])", errorLine("sendCommand service error !"),
          infoLine("VokFaceIdSendCommand -")},
         kLookedUp,
         Commands{{7, {1}}}},
        {"NotDeclared",
         [](Device& d) { d.undeclare(Service::Face); },
         {1},
         false,
         1,
         kVokFaceUnreachable,
         {infoLine("VokFaceIdSendCommand +"), errorLine("faceid aidl getService failed !")},
         {kDeclared},
         {}},
        // One look-up and no pause: the channel never waits for a service.
        {"DeclaredButNotRunning",
         [](Device& d) { d.kill(Service::Face); },
         {1},
         false,
         1,
         kVokFaceUnreachable,
         {infoLine("VokFaceIdSendCommand +"), errorLine("faceid aidl getService failed !")},
         kLookedUp,
         {}},
        {"AnotherInterfaceUnderTheName",
         [](Device& d) { d.impostor(Service::Face); },
         {1},
         false,
         1,
         kVokFaceUnreachable,
         {infoLine("VokFaceIdSendCommand +"), errorLine("faceid aidl getService failed !")},
         kLookedUp,
         {}},
        // Nothing to copy from: refused before any look-up.
        {"NullBufferWithALength",
         [](Device&) {},
         {},
         true,
         3,
         kVokFaceInvalidBuffer,
         {infoLine("VokFaceIdSendCommand +"), errorLine("sendCommand invalid buffer !")},
         {},
         {}},
};

class SendCommand : public FaceTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendCommand, ResultLinesAndWhatTheServiceGot) {
    const SendCase& c = GetParam();
    c.prepare(device());
    // Whatever prepare set going must be over before the capture is cleared, or its lines could
    // land among those of the command.
    waitIdle();
    device().clearCapture();
    device().setTracing(true);

    const uint8_t* data = c.nullBuffer ? nullptr : c.buffer.data();
    // The command number is fixed at 7, which is why each expected call and received pair in the
    // table starts with 7.
    EXPECT_EQ(send(7, data, c.length), c.result);
    EXPECT_THAT(faceTimeline(), ElementsAreArray(c.lines));
    // No death link, ever.
    EXPECT_THAT(platformCalls(), ElementsAreArray(c.platform));
    EXPECT_THAT(device().faceCommands(), ElementsAreArray(c.received));
}

INSTANTIATE_TEST_SUITE_P(Face, SendCommand, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase>& info) {
                             return std::string(info.param.name);
                         });

// Nothing is kept between commands: each looks the service up, so the second one reaches the
// instance that replaced the first, and a death in between is nobody's business.
TEST_F(FaceTest, EveryCommandLooksTheServiceUpAfresh) {
    // Switched on before the first command, so that the look-ups of both are counted.
    device().setTracing(true);
    const uint8_t first[] = {1};
    const uint8_t second[] = {2};
    ASSERT_EQ(send(1, first, 1), 0);
    ASSERT_TRUE(device().restart(Service::Face));
    EXPECT_EQ(send(2, second, 1), 0);
    EXPECT_THAT(platformCalls(), ElementsAre(kDeclared, kLookUp, kDeclared, kLookUp));
    // Two commands were sent but one is expected: the list is that of the running instance, and
    // the first command went to the one it replaced.
    EXPECT_THAT(device().faceCommands(), ElementsAre(std::pair{2, std::vector<uint8_t>{2}}));
    EXPECT_THAT(faceTimeline(), ElementsAreArray(concat({sent("svc face sendCommand(1, [1])"),
                                                         sent("svc face sendCommand(2, [2])")})));
}

// A second thread that calls while a command is on its way waits for it, look-up and call
// included, and is served after it.
TEST_F(FaceTest, TwoThreadsAreServedOneAfterTheOther) {
    // send is a member, so a lambda using it would capture this. The local copy lets the second
    // thread work without touching the fixture.
    decltype(send) entry = send;
    WaitingCaller second([entry] {
        const uint8_t byte = 2;
        return entry(2, &byte, 1);
    });
    // Runs on the first caller's thread, inside its command, right after its look-up.
    host::binder::onNextLookup(host::device::instanceName(Service::Face), [&] { second.start(); });
    const uint8_t byte = 1;
    // This call triggers the hook above, so the second caller starts when the first has looked the
    // service up but not yet called it.
    EXPECT_EQ(send(1, &byte, 1), 0);
    EXPECT_EQ(second.result(), 0);
    // Without mutual exclusion the second entry trace could fall between the first command's link
    // line and its service call. The expected order keeps even that trace out until the first
    // block is complete.
    EXPECT_THAT(faceTimeline(), ElementsAreArray(concat({sent("svc face sendCommand(1, [1])"),
                                                         sent("svc face sendCommand(2, [2])")})));
}

}  // namespace
}  // namespace vok::test::face
