// motion ...: the motion client's entry points, one command each.
#include <VokClient.h>
#include <host/text.h>

#include "client_commands.h"

namespace vok::shell {

namespace {

// A callable that prints "cb NAME MOTIONTYPE [DATA]" when the library calls it.
MotionEventCallback printing(const Context& c, const std::string& name) {
    return [called = c.called, name](int32_t motionType, std::vector<int32_t> motionData) {
        called(name, std::to_string(motionType) + " " + host::text::formatList(motionData));
    };
}

// Builds the callable only after the arguments have been checked, so a malformed line leaves the
// library's current registration untouched.
void registerCallback(Context& c, Args& a) {
    bool empty = false;
    std::string name = a.callableName("motion", &empty);
    if (!a.end()) return;
    MotionEventCallback callback;
    // With @- nothing is assigned and the library receives an empty callable, which makes that
    // case reachable from a script.
    if (!empty) callback = printing(c, name);
    c.result(VokMotionRegisterCallback(callback));
}

void start(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    // The type goes to the library without a range check here, so a script can also try values
    // outside 0 to 63 and see the result.
    if (a.end()) c.result(VokMotionStartMotionReco(type));
}

void stop(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    if (a.end()) c.result(VokMotionStopMotionReco(type));
}

void info(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    // The list is read even if TYPE was refused; the one a.end() test below decides for both
    // arguments whether the library is called.
    std::vector<int32_t> values = a.int32List("INTLIST");
    if (a.end()) c.result(VokMotionSendInfo(type, values));
}

}  // namespace

Group motionCommands() {
    return {"motion",
            "the motion client: one callable, motion types 0 to 63",
            {{{"motion", "register"},
              "motion register [@NAME]",
              "VokMotionRegisterCallback with a callable NAME (default motion, @- for an empty "
              "one) that prints cb NAME MOTIONTYPE [DATA]",
              registerCallback},
             {{"motion", "start"}, "motion start TYPE", "VokMotionStartMotionReco", start},
             {{"motion", "stop"}, "motion stop TYPE", "VokMotionStopMotionReco", stop},
             {{"motion", "info"},
              "motion info TYPE INTLIST",
              "VokMotionSendInfo: information for a type, nothing recorded",
              info}}};
}

}  // namespace vok::shell
