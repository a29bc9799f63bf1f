// vok-cli's note on a service it could not reach, against the simulated device: which of the
// device's states gets which note, after which results. The commands stand in for the client
// commands, giving the result each case names.
#include "reachability.h"

#include <gmock/gmock.h>
#include <host/device_test.h>

#include <optional>
#include <string>
#include <vector>

#include "command.h"

namespace vok::test {
namespace {

using host::device::DeviceTest;
using host::device::Service;

enum class State { Running, Stopped, Undeclared };

struct Case {
    const char* name;
    Service service;
    State state;
    std::optional<int32_t> result;  // none: a command without a result code
    bool malformed;
    std::string note;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string kAo = "ao: vendor.zantu.hardware.aoservice.IAOService/default";
const std::string kDruvo = "druvo: vendor.zantu.hardware.camera.druvo.IDRUVOService/default";
const std::string kNotDeclared =
        " is not declared in the device's manifest, so the library does not look for it\n";
const std::string kNotFound =
        " is declared but not found: it is not running, and the library's look-ups start no lazy "
        "service\n";

const Case kCases[] = {
        {"Undeclared", Service::Ao, State::Undeclared, -13, false, "# " + kAo + kNotDeclared},
        {"NotRunning", Service::Ao, State::Stopped, -13, false, "# " + kAo + kNotFound},
        // The camera client's -13 is also its own refusal of a type.
        {"RefusedWhileRunning", Service::Druvo, State::Running, -13, false, ""},
        {"NoResultCode", Service::Druvo, State::Stopped, std::nullopt, false,
         "# " + kDruvo + kNotFound},
        {"NoResultCodeWhileRunning", Service::Druvo, State::Running, std::nullopt, false, ""},
        {"AnotherFailure", Service::Ao, State::Undeclared, -32, false, ""},
        {"Malformed", Service::Ao, State::Undeclared, std::nullopt, true, ""},
};

class UnreachableNote : public DeviceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UnreachableNote, SaysWhatIsMissing) {
    const Case& c = GetParam();
    if (c.state == State::Undeclared) device().undeclare(c.service);
    if (c.state != State::Running) {
        ASSERT_TRUE(device().kill(c.service));
    }

    std::vector<shell::Group> groups = {{host::device::serviceName(c.service),
                                         "",
                                         {{{host::device::serviceName(c.service), "call"},
                                           "call",
                                           "",
                                           [&c](shell::Context& context, shell::Args& args) {
                                               if (c.malformed) args.fail("bad");
                                               if (c.result) context.result(*c.result);
                                           }}}}};
    cli::explainUnreachable(groups);
    shell::Console console;
    shell::Context context{console, [](const std::string&, const std::string&) {}};
    shell::Args args({});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    groups[0].commands[0].run(context, args);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.note);
}

INSTANTIATE_TEST_SUITE_P(VokCli, UnreachableNote, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vok::test
