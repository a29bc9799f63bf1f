// ao ...: the AO client's entry points, one command each.
#include <VokClient.h>
#include <host/text.h>

#include "client_commands.h"

namespace vok::shell {

namespace {

// The handlers here share this shape: read every argument, then call the library if end() agrees.
// A malformed line thus never reaches the client and prints no result.
void init(Context& c, Args& a) {
    std::string param = a.string("STRING");
    if (a.end()) c.result(VokAoInit(param));
}

// A callable that prints "cb NAME ERRCODE RESULTVALUE "DATA"" when the library calls it.
AoListenerCallback printing(const Context& c, const std::string& name) {
    return [called = c.called, name](int32_t errcode, uint32_t resultValue,
                                     std::string resultData) {
        called(name, std::to_string(errcode) + " " + std::to_string(resultValue) + " " +
                             host::text::quoteString(resultData));
    };
}

// Peeks at the pipeline before uint32 consumes it, because the default name uses the text as
// typed: 0x10 gives ao:0x10, not ao:16.
void registerListener(Context& c, Args& a) {
    const Token* first = a.peek();
    // Without arguments the name is just `ao:`, but it goes unused: the read of PIPELINE then
    // fails and end() returns false.
    std::string name = "ao:" + (first != nullptr ? first->text : std::string());
    uint32_t pipeline = a.uint32("PIPELINE");
    uint32_t listenerId = a.uint32("LISTENERID");
    int32_t param = a.int32("PARAM");
    bool empty = false;
    name = a.callableName(name, &empty);
    if (!a.end()) return;
    // Stays empty for @-, and the call is still made, so the library's own answer to an empty
    // callable is what gets printed.
    AoListenerCallback callback;
    if (!empty) callback = printing(c, name);
    c.result(VokAoRegisterListener(callback, pipeline, listenerId, param));
}

void unregisterListener(Context& c, Args& a) {
    uint32_t pipeline = a.uint32("PIPELINE");
    uint32_t listenerId = a.uint32("LISTENERID");
    if (a.end()) c.result(VokAoUnregisterListener(pipeline, listenerId));
}

// PIPELINE is read as signed here and as unsigned in the listener commands. Both accept the same
// tokens: 0xffffffff arrives here as -1.
void registerPipeline(Context& c, Args& a) {
    int32_t pipeline = a.int32("PIPELINE");
    std::string parameter = a.string("STRING");
    if (a.end()) c.result(VokAoRegisterPipelineWithParams(pipeline, parameter));
}

// The locals fix the order of the reads. Written as arguments of one call, they could be evaluated
// in either order and swap command and parameters.
void runCommand(Context& c, Args& a) {
    std::string command = a.string("STRING");
    std::string params = a.string("STRING");
    if (a.end()) c.result(VokAoRunCommandWithParams(command, params));
}

}  // namespace

// Each entry gives the words to match, the usage, the summary and the handler. The words must also
// open the usage, since commandName cuts the name out of it.
Group aoCommands() {
    return {"ao",
            "the always-on (AO) client: pipelines, their listeners and commands",
            {{{"ao", "init"}, "ao init STRING", "VokAoInit: the service's init with STRING", init},
             {{"ao", "register-listener"},
              "ao register-listener PIPELINE LISTENERID PARAM [@NAME]",
              "VokAoRegisterListener with a callable NAME (default ao:PIPELINE, @- for an empty "
              "one) that prints cb NAME ERRCODE RESULTVALUE \"DATA\"",
              registerListener},
             {{"ao", "unregister-listener"},
              "ao unregister-listener PIPELINE LISTENERID",
              "VokAoUnregisterListener: the pipeline's records go too",
              unregisterListener},
             {{"ao", "register-pipeline"},
              "ao register-pipeline PIPELINE STRING",
              "VokAoRegisterPipelineWithParams: the pipeline with its parameter string",
              registerPipeline},
             {{"ao", "run-command"},
              "ao run-command STRING STRING",
              "VokAoRunCommandWithParams: a command and its parameters, nothing recorded",
              runCommand}}};
}

}  // namespace vok::shell
