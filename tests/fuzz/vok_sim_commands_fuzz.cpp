// vok-sim's command reader: tokenizing a line, finding its command and reading its arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<vok::sim::Token> tokens;
    std::string error;
    if (!vok::sim::tokenize(line, &tokens, &error) || tokens.empty()) return 0;
    for (const auto& token : tokens) {
        if (auto value = vok::sim::parseInteger(token.text)) {
            (void)vok::sim::inRange(*value, 1u << 31, UINT32_MAX);
            (void)vok::sim::bitsOf(*value);
        }
    }
    std::vector<vok::sim::Token> argTokens;
    const vok::sim::Command* command =
            vok::sim::CommandTable::instance().find(tokens, &argTokens, &error);
    // Every reader on every argument, the way handlers read them; the command itself is not
    // run, as it would act on a device.
    for (int reader = 0; reader < 11; ++reader) {
        vok::sim::Args args(argTokens);
        bool empty = false;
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
                case 8:
                    (void)args.service();
                    break;
                case 9:
                    (void)args.callableName("cb", &empty);
                    break;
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
