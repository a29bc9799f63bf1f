// druvo ...: the camera always-on client's entry points, one command each.
#include <VokClient.h>
#include <host/text.h>

#include "client_commands.h"

namespace vok::shell {

namespace {

void capabilities(Context& c, Args& a) {
    std::vector<int32_t> out;
    if (a.more()) out = a.int32List("INTLIST");
    if (!a.end()) return;
    VokDruvoGetCapabilities(out);
    c.out.line("= " + host::text::formatList(out));
}

// A callable that prints "cb NAME EVENTCODE [INTS] [LONGS]" when the library calls it.
DruvoClientCallback printing(const Context& c, const std::string& name) {
    return [called = c.called, name](int32_t eventCode, std::vector<int32_t> intValues,
                                     std::vector<int64_t> longValues) {
        called(name, std::to_string(eventCode) + " " + host::text::formatList(intValues) + " " +
                             host::text::formatList(longValues));
    };
}

void registerClient(Context& c, Args& a) {
    // The type must be peeked at before uint32 reads it, as the default name uses the token as
    // typed: "register 0x2" gives druvo:0x2, not druvo:2. With no token at all the pointer is null
    // and the name is just "druvo:".
    const Token* first = a.peek();
    std::string name = "druvo:" + (first != nullptr ? first->text : std::string());
    uint32_t clientType = a.uint32("TYPE");
    bool empty = false;
    name = a.callableName(name, &empty);
    if (!a.end()) return;
    DruvoClientCallback callback;
    // For @- the callback stays default-constructed, so the library is handed an empty callable
    // rather than one that prints nothing.
    if (!empty) callback = printing(c, name);
    c.result(VokDruvoRegisterClient(callback, clientType));
}

void unregisterClient(Context& c, Args& a) {
    uint32_t clientType = a.uint32("TYPE");
    if (a.end()) c.result(VokDruvoUnregisterClient(clientType));
}

void send(Context& c, Args& a) {
    int32_t first = a.int32("FIRST");
    int32_t second = a.int32("SECOND");
    if (a.end()) c.result(VokSendCommonData(first, second));
}

}  // namespace

Group druvoCommands() {
    return {"druvo",
            "the camera always-on client: client types, their callables and common data",
            {{{"druvo", "capabilities"},
              "druvo capabilities [INTLIST]",
              "VokDruvoGetCapabilities into a vector that starts as INTLIST; prints it after",
              capabilities},
             {{"druvo", "register"},
              "druvo register TYPE [@NAME]",
              "VokDruvoRegisterClient with a callable NAME (default druvo:TYPE, @- for an empty "
              "one) that prints cb NAME EVENTCODE [INTS] [LONGS]",
              registerClient},
             {{"druvo", "unregister"},
              "druvo unregister TYPE",
              "VokDruvoUnregisterClient",
              unregisterClient},
             {{"druvo", "send"},
              "druvo send FIRST SECOND",
              "VokSendCommonData: two values, nothing recorded",
              send}}};
}

}  // namespace vok::shell
