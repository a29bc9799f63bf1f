// device ... acts on the simulated device; service ... on a service's behaviour.
#include <algorithm>

#include "command.h"

namespace vok::sim {

namespace {

using host::device::Answer;
using host::device::Device;
using host::device::Service;
using host::device::serviceName;

std::string name(Service service) {
    return serviceName(service);
}

// Fails a with the list of known operations when operation is not one of service's.
void checkOperation(Args& a, Service service, const std::string& operation) {
    const auto& known = host::device::operations(service);
    if (a.ok() && std::find(known.begin(), known.end(), operation) == known.end()) {
        std::string list;
        for (const std::string& op : known) list += (list.empty() ? "" : ", ") + op;
        a.fail("unknown operation " + operation + " of " + name(service) + " (" + list + ")");
    }
}

void deviceStart(Context& c, Args& a) {
    Service service = a.service();
    int hidden = 0;
    if (a.accept("after")) {
        hidden = a.int32("N");
        if (a.ok() && hidden < 0) a.fail("N: must not be negative");
    }
    if (!a.end()) return;
    if (!c.device.start(service, hidden)) a.refuse(name(service) + " is already running");
}

// "device kill SERVICE at-link" and "... stale N" have commands of their own.
void deviceKill(Context& c, Args& a) {
    Service service = a.service();
    bool hold = false;
    if (a.more()) {
        std::string mode = a.word("hold, at-link, stale or on");
        hold = mode == "hold";
        if (a.ok() && !hold) a.fail("expected hold, at-link, stale or on, got " + mode);
    }
    if (!requireRunning(c, a, service) || !a.end()) return;
    c.device.kill(service, hold ? Device::Kill::Hold : Device::Kill::WaitIdle);
}

void deviceKillAtLink(Context& c, Args& a) {
    Service service = a.service();
    bool hold = a.accept("hold");
    if (requireRunning(c, a, service) && a.end()) c.device.killAtLink(service, hold);
}

// N of "stale N".
int staleLookups(Args& a) {
    int n = a.int32("N");
    if (a.ok() && n < 0) a.fail("N: must not be negative");
    return n;
}

void deviceKillStale(Context& c, Args& a) {
    Service service = a.service();
    int n = staleLookups(a);
    if (requireRunning(c, a, service) && a.end()) c.device.killStale(service, n);
}

void deviceRestartStale(Context& c, Args& a) {
    Service service = a.service();
    int n = staleLookups(a);
    if (requireRunning(c, a, service) && a.end()) c.device.restartStale(service, n);
}

// A trap for the next instance that receives OPERATION, so the service need not be running.
void deviceKillOn(Context& c, Args& a) {
    Service service = a.service();
    std::string operation = a.word("OPERATION");
    checkOperation(a, service, operation);
    bool hold = a.accept("hold");
    if (a.end()) c.device.killOn(service, operation, hold);
}

void deviceRelease(Context& c, Args& a) {
    if (a.end()) c.device.release();
}

void deviceRestart(Context& c, Args& a) {
    Service service = a.service();
    if (requireRunning(c, a, service) && a.end()) c.device.restart(service);
}

void deviceDeclare(Context& c, Args& a) {
    Service service = a.service();
    if (a.end()) c.device.declare(service);
}

void deviceUndeclare(Context& c, Args& a) {
    Service service = a.service();
    if (a.end()) c.device.undeclare(service);
}

void deviceImpostor(Context& c, Args& a) {
    Service service = a.service();
    if (a.end()) c.device.impostor(service);
}

void serviceAnswer(Context& c, Args& a) {
    Service service = a.service();
    std::string operation = a.word("OPERATION");
    checkOperation(a, service, operation);
    std::optional<Answer> answer;
    if (a.accept("fail")) {
        answer = Answer::fail();
    } else if (a.accept("specific")) {
        answer = Answer::specific(a.int32("N"));
    } else if (!a.accept("default")) {
        answer = Answer::ok(a.int32("VALUE|fail|specific N|default"));
        if (a.ok() && operation == "getCapabilities") {
            a.fail("getCapabilities answers its capability list (service druvo capabilities)");
        }
    }
    if (!requireRunning(c, a, service) || !a.end()) return;
    if (answer) {
        c.device.setAnswer(service, operation, *answer);
    } else {
        c.device.resetAnswer(service, operation);
    }
}

void serviceNested(Context& c, Args& a) {
    Service service = a.service();
    if (a.ok() && service == Service::Face) a.fail("face takes no callbacks (ao, druvo or motion)");
    std::string mode = a.word("on|off");
    if (a.ok() && mode != "on" && mode != "off") a.fail("expected on or off, got " + mode);
    if (requireRunning(c, a, service) && a.end()) c.device.setNested(service, mode == "on");
}

void aoDone(Context& c, Args& a) {
    int32_t pipeline = a.int32("PIPELINE");
    int32_t value = a.int32("RESULTVALUE");
    std::string data = a.string("STRING");
    if (requireRunning(c, a, Service::Ao) && a.end()) c.device.aoDone(pipeline, value, data);
}

void aoError(Context& c, Args& a) {
    int32_t pipeline = a.int32("PIPELINE");
    int32_t errcode = a.int32("ERRCODE");
    if (requireRunning(c, a, Service::Ao) && a.end()) c.device.aoError(pipeline, errcode);
}

void druvoCapabilities(Context& c, Args& a) {
    if (a.accept("fail")) {
        if (a.end()) c.device.setDruvoCapabilities(std::nullopt);
        return;
    }
    std::vector<int32_t> types;
    while (a.ok() && a.more()) types.push_back(a.int32("TYPE"));
    if (a.end()) c.device.setDruvoCapabilities(types);
}

void druvoHandles(Context& c, Args& a) {
    int64_t start = a.int64("START");
    if (a.end()) c.device.setDruvoHandleStart(start);
}

void druvoEvent(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    int32_t code = a.int32("EVENTCODE");
    std::vector<int32_t> ints = a.int32List("INTLIST");
    std::vector<int64_t> longs = a.int64List("LONGLIST");
    if (requireRunning(c, a, Service::Druvo) && a.end()) {
        c.device.druvoEvent(type, code, ints, longs);
    }
}

void motionEvent(Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    std::vector<int32_t> data = a.int32List("LIST");
    if (requireRunning(c, a, Service::Motion) && a.end()) c.device.motionEvent(type, data);
}

void help(Context& c, Args& a) {
    if (!a.end()) return;
    for (const Command& command : CommandTable::instance().commands()) c.out.line(command.usage);
}

}  // namespace

VOK_SIM_COMMANDS(
        Command{{"help"}, "help", help},
        Command{{"device", "start"}, "device start SERVICE [after N]", deviceStart},
        Command{{"device", "kill"}, "device kill SERVICE [hold]", deviceKill},
        Command{{"device", "kill", "*", "at-link"},
                "device kill SERVICE at-link [hold]",
                deviceKillAtLink},
        Command{{"device", "kill", "*", "stale"}, "device kill SERVICE stale N", deviceKillStale},
        Command{{"device", "kill", "*", "on"},
                "device kill SERVICE on OPERATION [hold]",
                deviceKillOn},
        Command{{"device", "release"}, "device release", deviceRelease},
        Command{{"device", "restart"}, "device restart SERVICE", deviceRestart},
        Command{{"device", "restart", "*", "stale"},
                "device restart SERVICE stale N",
                deviceRestartStale},
        Command{{"device", "declare"}, "device declare SERVICE", deviceDeclare},
        Command{{"device", "undeclare"}, "device undeclare SERVICE", deviceUndeclare},
        Command{{"device", "impostor"}, "device impostor SERVICE", deviceImpostor},
        Command{{"service", "*", "answer"},
                "service SERVICE answer OPERATION VALUE|fail|specific N|default",
                serviceAnswer},
        Command{{"service", "*", "nested"}, "service SERVICE nested on|off", serviceNested},
        Command{{"service", "ao", "done"}, "service ao done PIPELINE RESULTVALUE STRING", aoDone},
        Command{{"service", "ao", "error"}, "service ao error PIPELINE ERRCODE", aoError},
        Command{{"service", "druvo", "capabilities"},
                "service druvo capabilities TYPE...|fail",
                druvoCapabilities},
        Command{{"service", "druvo", "handles"}, "service druvo handles START", druvoHandles},
        Command{{"service", "druvo", "event"},
                "service druvo event TYPE EVENTCODE INTLIST LONGLIST",
                druvoEvent},
        Command{{"service", "motion", "event"}, "service motion event TYPE LIST", motionEvent});

}  // namespace vok::sim
