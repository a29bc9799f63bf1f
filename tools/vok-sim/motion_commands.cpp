// motion ...: the motion client's entry points, one command each.
#include <VokClient.h>

#include "command.h"

namespace vok::sim {

namespace {

// A callable that prints "cb NAME MOTIONTYPE [DATA]" when the library calls it.
MotionEventCallback printing(host::device::Device& device, const std::string& name) {
    // The library can keep this callable after the command has returned, so the name is copied
    // into it. The device is held by reference and must outlive the registration.
    return [&device, name](int32_t motionType, std::vector<int32_t> motionData) {
        device.recordCallable(
                name, std::to_string(motionType) + " " + host::device::formatList(motionData));
    };
}

void registerCallback(Context& c, Args& a) {
    bool empty = false;
    std::string name = a.callableName("motion", &empty);
    // Nothing is registered unless the whole command line was taken in; the other commands here
    // hold back their call the same way.
    if (!a.end()) return;
    // Stays default-constructed when the command asks for an empty callable, so the library's
    // handling of one can be tried too.
    MotionEventCallback callback;
    if (!empty) callback = printing(c.device, name);
    c.result(VokMotionRegisterCallback(callback));
}

void start(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    if (a.end()) c.result(VokMotionStartMotionReco(type));
}

void stop(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    if (a.end()) c.result(VokMotionStopMotionReco(type));
}

void info(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    // Arguments are consumed from left to right, so the reads must follow the order of the usage
    // text.
    std::vector<int32_t> values = a.int32List("INTLIST");
    if (a.end()) c.result(VokMotionSendInfo(type, values));
}

}  // namespace

VOK_SIM_COMMANDS(Command{{"motion", "register"}, "motion register [@NAME]", registerCallback},
                 Command{{"motion", "start"}, "motion start TYPE", start},
                 Command{{"motion", "stop"}, "motion stop TYPE", stop},
                 Command{{"motion", "info"}, "motion info TYPE INTLIST", info});

}  // namespace vok::sim
