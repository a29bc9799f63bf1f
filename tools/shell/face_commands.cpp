// face ...: the face command channel's entry point.
#include <VokClient.h>

#include "client_commands.h"

namespace vok::shell {

namespace {

// With a byte list the entry point gets a pointer to its bytes, never null, also for [];
// with null LENGTH it gets a null pointer and that length.
void command(Context& c, Args& a) {
    int32_t code = a.int32("CODE");
    std::vector<uint8_t> bytes;
    bool null = a.accept("null");
    uint32_t length = 0;
    if (null) {
        length = a.uint32("LENGTH");
    } else {
        bytes = a.byteList("BYTELIST");
        length = static_cast<uint32_t>(bytes.size());
    }
    if (!a.end()) return;
    const uint8_t placeholder = 0;
    const uint8_t* data = nullptr;
    if (!null) data = bytes.empty() ? &placeholder : bytes.data();
    c.result(VokFaceIdSendCommand(code, data, length));
}

}  // namespace

Group faceCommands() {
    return {"face",
            "the face command channel: a raw command, looked up afresh each time",
            {{{"face", "command"},
              "face command CODE BYTELIST|null LENGTH",
              "VokFaceIdSendCommand with the bytes (never a null pointer, also for []), or with "
              "a null pointer and LENGTH",
              command}}};
}

}  // namespace vok::shell
