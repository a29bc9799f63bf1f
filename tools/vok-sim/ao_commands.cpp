// ao ...: the AO client's entry points, one command each.
#include <VokClient.h>

#include "command.h"

namespace vok::sim {

namespace {

// The entry point runs only once end() holds, so a missing or surplus argument prints an error
// instead of a result line.
void init(Context& c, Args& a) {
    std::string param = a.string("STRING");
    if (a.end()) c.result(VokAoInit(param));
}

// A callable that prints "cb NAME ERRCODE RESULTVALUE "DATA"" when the library calls it.
AoListenerCallback printing(host::device::Device& device, const std::string& name) {
    // The name is copied and the device held by reference, because the library may call this long
    // after the command has returned. The device must outlive the registration.
    return [&device, name](int32_t errcode, uint32_t resultValue, std::string resultData) {
        device.recordCallable(name, std::to_string(errcode) + " " + std::to_string(resultValue) +
                                            " " + host::device::formatString(resultData));
    };
}

void registerListener(Context& c, Args& a) {
    // The default name comes from the pipeline as it was typed, so it is peeked before uint32()
    // consumes the token: "7" gives "ao:7".
    const Token* first = a.peek();
    std::string name = "ao:" + (first != nullptr ? first->text : std::string());
    uint32_t pipeline = a.uint32("PIPELINE");
    uint32_t listenerId = a.uint32("LISTENERID");
    int32_t param = a.int32("PARAM");
    bool empty = false;
    name = a.callableName(name, &empty);
    if (!a.end()) return;
    // With @- the callback stays default-constructed and is passed on that way, which lets a
    // script try a registration without a callable.
    AoListenerCallback callback;
    if (!empty) callback = printing(c.device, name);
    c.result(VokAoRegisterListener(callback, pipeline, listenerId, param));
}

void unregisterListener(Context& c, Args& a) {
    uint32_t pipeline = a.uint32("PIPELINE");
    uint32_t listenerId = a.uint32("LISTENERID");
    if (a.end()) c.result(VokAoUnregisterListener(pipeline, listenerId));
}

void registerPipeline(Context& c, Args& a) {
    // Signed here, though the listener commands read the pipeline unsigned. Both readers keep the
    // low 32 bits, so 4294967295 arrives as -1.
    int32_t pipeline = a.int32("PIPELINE");
    std::string parameter = a.string("STRING");
    if (a.end()) c.result(VokAoRegisterPipelineWithParams(pipeline, parameter));
}

void runCommand(Context& c, Args& a) {
    std::string command = a.string("STRING");
    std::string params = a.string("STRING");
    if (a.end()) c.result(VokAoRunCommandWithParams(command, params));
}

}  // namespace

// The two literal words are removed before a handler runs, so its first read is the first argument
// in the usage text.
VOK_SIM_COMMANDS(Command{{"ao", "init"}, "ao init STRING", init},
                 Command{{"ao", "register-listener"},
                         "ao register-listener PIPELINE LISTENERID PARAM [@NAME]",
                         registerListener},
                 Command{{"ao", "unregister-listener"},
                         "ao unregister-listener PIPELINE LISTENERID",
                         unregisterListener},
                 Command{{"ao", "register-pipeline"},
                         "ao register-pipeline PIPELINE STRING",
                         registerPipeline},
                 Command{{"ao", "run-command"}, "ao run-command STRING STRING", runCommand});

}  // namespace vok::sim
