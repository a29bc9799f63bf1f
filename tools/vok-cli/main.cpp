// vok-cli: the library's client commands against whatever services the device runs, one
// command a line, with the output lines of vok-sim.
#include <android/binder_process.h>
#include <host/text.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client_commands.h"
#include "line_reader.h"
#include "log_tap.h"
#include "options.h"
#include "reachability.h"
#include "session.h"

namespace {

// Callbacks, death notifications and recoveries run on these; the library starts no threads.
// The count the library asks of its callers: binder adds up to this many to the one
// startThreadPool() starts, 4 in all.
constexpr uint32_t kBinderThreadsAdded = 3;
// The longest wait: a day.
constexpr double kLongestWait = 86400;

struct Settings {
    std::string script;
    bool log = false;
    bool echo = false;
};

std::vector<vok::shell::Option> options(Settings* s) {
    using vok::shell::flagOption;
    return {
            vok::shell::valueOption("--script", "FILE",
                                    "read the commands from FILE instead of standard input",
                                    &s->script),
            flagOption("--log", "also print the library's log lines, as vok-sim does", &s->log),
            flagOption("--echo", "print each command as \"vok> COMMAND\" before its output",
                       &s->echo),
    };
}

void wait(vok::shell::Context&, vok::shell::Args& a) {
    std::string text = a.word("SECONDS");
    double seconds = 0;
    if (a.ok()) {
        std::string why = vok::shell::checkNumber(text, 0, kLongestWait, &seconds);
        if (!why.empty()) a.fail("SECONDS: " + text + ": " + why);
    }
    if (a.end()) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

vok::shell::Group waitCommands() {
    return {"wait",
            "time for the services to call back",
            {{{"wait"},
              "wait SECONDS",
              "waits that long (e.g. 0.5), printing each callback as it arrives",
              wait}}};
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    int parsed = vok::shell::parseOptions("vok-cli", options(&settings), argc, argv);
    if (parsed >= 0) return parsed;
    vok::shell::Input input;
    if (!input.open("vok-cli", settings.script)) return 2;

    ABinderProcess_setThreadPoolMaxThreadCount(kBinderThreadsAdded);
    ABinderProcess_startThreadPool();
    // The callables print from binder threads, which run until the process ends, so the console
    // is never destroyed.
    static vok::shell::Console& console = *new vok::shell::Console;
    vok::cli::routeLog(console, settings.log);

    vok::shell::CommandTable table;
    table.add(vok::shell::helpGroup(table));
    std::vector<vok::shell::Group> clients = vok::shell::clientCommands();
    vok::cli::explainUnreachable(clients);
    for (vok::shell::Group& group : clients) table.add(std::move(group));
    table.add(waitCommands());
    for (const char* word : {"device", "service"}) {
        table.refer(word,
                    "a vok-sim command: the device here is real, and vok-cli only calls the "
                    "services it runs (help lists vok-cli's commands)");
    }

    vok::shell::Context context{console, [](const std::string& name, const std::string& args) {
                                    console.line(host::text::formatCallable(name, args));
                                }};
    vok::shell::Session session(table, context, {input.interactive(), settings.echo}, nullptr);
    return session.run(*input.reader(console));
}
