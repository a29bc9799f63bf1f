// vok-sim: drives the library against the simulated device, one command a line.
#include <limits>
#include <string>

#include "client_commands.h"
#include "device_commands.h"
#include "device_side.h"
#include "line_reader.h"
#include "options.h"
#include "output.h"
#include "session.h"

namespace {

using vok::sim::Settings;

// The returned options keep pointers into s, two of them inside lambdas, so s must outlive the
// parsing. A check answers an empty string to accept a value and a message to refuse it.
std::vector<vok::shell::Option> options(Settings* s) {
    using vok::shell::flagOption;
    using vok::sim::Output;
    return {
            vok::shell::valueOption("--script", "FILE",
                                    "read the commands from FILE instead of standard input",
                                    &s->script),
            {"--format", "brief|threadtime", "how log lines look (default brief)",
             [s](const std::string& value) {
                 if (value == "brief") {
                     s->format = Output::Format::Brief;
                 } else if (value == "threadtime") {
                     s->format = Output::Format::Threadtime;
                 } else {
                     return std::string("expected brief or threadtime");
                 }
                 return std::string();
             }},
            {"--time-scale", "X",
             "multiplies the library's half-second pauses (default 1, 0 skips them)",
             [s](const std::string& value) {
                 // The bounds passed are 0 and infinity, so a scale has a floor but no ceiling:
                 // 0.5 halves the pauses, 3 triples them.
                 return vok::shell::checkNumber(value, 0, std::numeric_limits<double>::infinity(),
                                                &s->timeScale);
             }},
            flagOption("--trace", "also print the host's platform calls", &s->trace),
            flagOption("--echo", "print each command as \"vok> COMMAND\" before its output",
                       &s->echo),
    };
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    int parsed = vok::shell::parseOptions("vok-sim", options(&settings), argc, argv);
    if (parsed >= 0) return parsed;
    vok::shell::Input input;
    if (!input.open("vok-sim", settings.script)) return 2;

    vok::shell::Console console;
    vok::sim::Output out(console, settings.format, settings.timeScale);
    std::unique_ptr<vok::sim::DeviceSide> device = vok::sim::makeDeviceSide(settings, out);
    if (device == nullptr) return 2;
    vok::sim::Simulation sim{*device, out};

    vok::shell::CommandTable table;
    table.add(vok::shell::helpGroup(table));
    table.add(vok::sim::deviceCommands(sim));
    table.add(vok::sim::serviceCommands(sim));
    for (vok::shell::Group& group : vok::shell::clientCommands()) table.add(std::move(group));

    vok::shell::Context context{console,
                                [&device](const std::string& name, const std::string& args) {
                                    device->recordCallable(name, args);
                                }};
    vok::shell::Session session(table, context, {input.interactive(), settings.echo},
                                [&device] { device->settle(); });
    int status = session.run(*input.reader(console));
    device->finish();
    return status;
}
