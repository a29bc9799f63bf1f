// druvo ...: the camera always-on client's entry points, one command each.
#include <VokClient.h>

#include "command.h"

namespace vok::sim {

namespace {

void capabilities(Context& c, Args& a) {
    std::vector<int32_t> out;
    // The optional list is what the vector holds when it is handed to the library; without it the
    // vector starts empty.
    if (a.more()) out = a.int32List("INTLIST");
    if (!a.end()) return;
    // The same vector carries the answer back, so the line printed is its content after the call,
    // not a result code.
    VokDruvoGetCapabilities(out);
    c.out.line("= " + host::device::formatList(out));
}

// A callable that prints "cb NAME EVENTCODE [INTS] [LONGS]" when the library calls it.
DruvoClientCallback printing(host::device::Device& device, const std::string& name) {
    // Holds a copy of the name, since the handler's own string is gone by the time an event
    // arrives; the device is only referenced and must still exist then.
    return [&device, name](int32_t eventCode, std::vector<int32_t> intValues,
                           std::vector<int64_t> longValues) {
        device.recordCallable(name, std::to_string(eventCode) + " " +
                                            host::device::formatList(intValues) + " " +
                                            host::device::formatList(longValues));
    };
}

void registerClient(Context& c, Args& a) {
    // Peeked before the type is consumed, so type 3 gives the default name "druvo:3".
    const Token* first = a.peek();
    std::string name = "druvo:" + (first != nullptr ? first->text : std::string());
    uint32_t clientType = a.uint32("TYPE");
    bool empty = false;
    if (a.ok() && a.more()) {
        // If word() fails it returns an empty string, which also enters the first branch, but the
        // earlier error is the one kept.
        std::string given = a.word("@NAME");
        if (given.size() < 2 || given[0] != '@') {
            a.fail("expected @NAME or @-, got " + given);
        } else if (given == "@-") {
            empty = true;
        } else {
            name = given.substr(1);
        }
    }
    if (!a.end()) return;
    // Left default-constructed for @-, and still passed to the library.
    DruvoClientCallback callback;
    if (!empty) callback = printing(c.device, name);
    c.result(VokDruvoRegisterClient(callback, clientType));
}

void unregisterClient(Context& c, Args& a) {
    uint32_t clientType = a.uint32("TYPE");
    if (a.end()) c.result(VokDruvoUnregisterClient(clientType));
}

// Both values take the signed or unsigned 32-bit range and are passed on in the order typed.
void send(Context& c, Args& a) {
    int32_t first = a.int32("FIRST");
    int32_t second = a.int32("SECOND");
    if (a.end()) c.result(VokSendCommonData(first, second));
}

}  // namespace

// Square brackets in the usage mark arguments that may be left out; the handlers test more() for
// them.
VOK_SIM_COMMANDS(Command{{"druvo", "capabilities"}, "druvo capabilities [INTLIST]", capabilities},
                 Command{{"druvo", "register"}, "druvo register TYPE [@NAME]", registerClient},
                 Command{{"druvo", "unregister"}, "druvo unregister TYPE", unregisterClient},
                 Command{{"druvo", "send"}, "druvo send FIRST SECOND", send});

}  // namespace vok::sim
