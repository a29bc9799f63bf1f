// vok-sim: drives the library against the simulated device, one command a line.
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "command.h"
#include "output.h"
#include "tokenizer.h"

namespace {

constexpr char kUsage[] =
        "usage: vok-sim [--script FILE] [--format brief|threadtime] [--time-scale X] [--trace]\n";

struct Settings {
    std::string script;
    vok::sim::Output::Format format = vok::sim::Output::Format::Brief;
    double timeScale = 1.0;
    bool trace = false;
};

bool parseSettings(int argc, char** argv, Settings* settings) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--script" && hasValue) {
            settings->script = argv[++i];
        } else if (arg == "--format" && hasValue) {
            std::string format = argv[++i];
            if (format == "brief") {
                settings->format = vok::sim::Output::Format::Brief;
            } else if (format == "threadtime") {
                settings->format = vok::sim::Output::Format::Threadtime;
            } else {
                return false;
            }
        } else if (arg == "--time-scale" && hasValue) {
            char* end = nullptr;
            settings->timeScale = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || settings->timeScale < 0) return false;
        } else if (arg == "--trace") {
            settings->trace = true;
        } else {
            return false;
        }
    }
    return true;
}

// Runs one line; false when it was a bad command (already reported).
bool runLine(const std::string& line, size_t number, vok::sim::Context& context) {
    std::vector<vok::sim::Token> tokens;
    std::string error;
    if (!vok::sim::tokenize(line, &tokens, &error)) {
        context.out.error(number, error);
        return false;
    }
    if (tokens.empty()) return true;
    std::vector<vok::sim::Token> argTokens;
    const vok::sim::Command* command =
            vok::sim::CommandTable::instance().find(tokens, &argTokens, &error);
    if (command == nullptr) {
        context.out.error(number, error);
        return false;
    }
    vok::sim::Args args(std::move(argTokens));
    command->run(context, args);
    // Whatever the command set going has settled before the next one is read.
    host::device::Device::waitIdle();
    if (!args.ok()) {
        context.out.error(number, args.malformed()
                                          ? args.error() + " (usage: " + command->usage + ")"
                                          : args.error());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, &settings)) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream file;
    if (!settings.script.empty()) {
        file.open(settings.script);
        if (!file) {
            std::cerr << "vok-sim: cannot open " << settings.script << "\n";
            return 2;
        }
    }
    std::istream& in = settings.script.empty() ? std::cin : file;
    bool interactive = settings.script.empty() && isatty(STDIN_FILENO);

    ABinderProcess_startThreadPool();
    host::device::Options options;
    options.timeScale = settings.timeScale;
    int status = 0;
    {
        vok::sim::Output out(settings.format);
        host::device::Device device(options);
        device.setObserver(&out);
        device.setTracing(settings.trace);
        vok::sim::Context context{device, out};
        std::string line;
        size_t number = 0;
        for (;;) {
            if (interactive) out.prompt();
            if (!std::getline(in, line)) break;
            ++number;
            if (!runLine(line, number, context) && !interactive) {
                status = 2;
                break;
            }
        }
        if (interactive) out.line("");
        host::device::Device::waitIdle();
        device.setTracing(false);
        device.setObserver(nullptr);
    }
    // Joins the threads of the processes that died, quietly: nothing is watching any more.
    host::binder::reset();
    return status;
}
