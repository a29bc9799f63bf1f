// vok-sim's command reader: tokenizing a line, finding its command (or the nearest ones) and
// reading its arguments.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client_commands.h"
#include "command.h"
#include "device_commands.h"
#include "device_side.h"
#include "session.h"
#include "tokenizer.h"

namespace {

// vok-sim's table, over the stand-in's device as vok-sim builds it. Its commands are never run.
const vok::shell::CommandTable& table() {
    static const vok::shell::CommandTable* built = [] {
        static vok::sim::Output output(*new vok::shell::Console, vok::sim::Output::Format::Brief,
                                       0);
        // Kept to the end: the run ends with exit(), while the library may still be in use.
        static vok::sim::DeviceSide* device =
                vok::sim::makeDeviceSide(vok::sim::Settings{}, output).release();
        static vok::sim::Simulation sim{*device, output};
        auto* commands = new vok::shell::CommandTable;
        commands->add(vok::shell::helpGroup(*commands));
        commands->add(vok::sim::deviceCommands(sim));
        commands->add(vok::sim::serviceCommands(sim));
        for (auto& group : vok::shell::clientCommands()) commands->add(std::move(group));
        return commands;
    }();
    return *built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built from pointer and size, as the input has no terminating zero and may hold zero bytes of
    // its own.
    std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<vok::shell::Token> tokens;
    std::string error;
    // A line that cannot be tokenized, or that holds no tokens, ends here, so the code below has
    // at least one token.
    if (!vok::shell::tokenize(line, &tokens, &error) || tokens.empty()) return 0;
    for (const auto& token : tokens) {
        // The value exists only if the token parses as an integer, so the range and bit
        // conversions stay inside this check.
        if (auto value = vok::shell::parseInteger(token.text)) {
            (void)vok::shell::inRange(*value, 1u << 31, UINT32_MAX);
            (void)vok::shell::bitsOf(*value);
        }
    }
    std::vector<vok::shell::Token> argTokens;
    // A null result means that no command matched; only then is the search for the nearest ones
    // run. The readers below run in both cases.
    const vok::shell::Command* command = table().find(tokens, &argTokens);
    if (command == nullptr) (void)table().unknown(line, tokens);
    // select takes plain strings, so the token texts are copied out.
    std::vector<std::string> words;
    for (const auto& token : tokens) words.push_back(token.text);
    (void)table().select(words);
    // Every reader on every argument, the way handlers read them; the command itself is not
    // run, as it would act on a device.
    for (int reader = 0; reader < 11; ++reader) {
        // A fresh Args for each pass, so every reader starts at the first argument, without an
        // error left by the one before.
        vok::shell::Args args(argTokens);
        bool empty = false;
        // A pass ends when the arguments run out or a reader fails. Each case must therefore
        // consume an argument or cause an error, or the loop would not end. end() is called after
        // either outcome.
        while (args.more() && args.ok()) {
            switch (reader) {
                case 0:
                    (void)args.word("w");
                    break;
                case 1:
                    (void)args.string("s");
                    break;
                case 2:
                    (void)args.int32("i");
                    break;
                case 3:
                    (void)args.uint32("u");
                    break;
                case 4:
                    (void)args.int64("l");
                    break;
                case 5:
                    (void)args.int32List("il");
                    break;
                case 6:
                    (void)args.int64List("ll");
                    break;
                case 7:
                    (void)args.byteList("bl");
                    break;
                // The word goes straight into the service-name parser, so that sees arbitrary text
                // too.
                case 8:
                    (void)host::device::parseService(args.word("SERVICE"));
                    break;
                case 9:
                    (void)args.callableName("cb", &empty);
                    break;
                // word follows accept whether or not accept took anything, so the pass keeps
                // moving; it may also find no argument left.
                case 10:
                    (void)args.accept("x");
                    (void)args.word("w");
                    break;
            }
        }
        (void)args.end();
    }
    (void)command;
    return 0;
}
