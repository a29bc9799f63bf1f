// device ... acts on the simulated device; service ... on a service's behaviour.
#include "device_commands.h"

#include <algorithm>

namespace vok::sim {

namespace {

using shell::Args;
using Feature = DeviceSide::Feature;
using shell::Command;
using shell::Context;

using Handler = void (*)(Simulation&, Context&, Args&);

// Returning a std::string lets the messages below be joined with +.
std::string name(Service service) {
    return host::device::serviceName(service);
}

// Ao is a placeholder after a failed read, not a choice. Handlers must pass a.ok(), a.end() or
// requireRunning() before they act on the result.
Service readService(Args& a) {
    std::string word = a.word("SERVICE");
    if (!a.ok()) return Service::Ao;
    auto service = host::device::parseService(word);
    if (!service) {
        a.fail("unknown service " + word + " (ao, druvo, motion or face)");
        return Service::Ao;
    }
    return *service;
}

// "ao is not running" when the service has no running instance.
bool requireRunning(Simulation& s, Args& a, Service service) {
    // After a failed read the service may be the placeholder, so its state must not be asked for
    // or reported.
    if (!a.ok()) return false;
    if (s.device.isRunning(service)) return true;
    a.refuse(name(service) + " is not running");
    return false;
}

// Refuses what this device cannot do.
bool refused(Simulation& s, Args& a, Feature feature) {
    std::string why = s.device.refusal(feature);
    if (why.empty()) return false;
    a.refuse(why);
    return true;
}

// A device action that failed where the simulated device cannot fail (a real process that
// did not start or whose death was not handled in time).
void check(Args& a, bool done, const std::string& what) {
    if (!done) a.refuse(what + " failed (the device says why)");
}

// Fails a with the list of known operations when operation is not one of service's.
void checkOperation(Args& a, Service service, const std::string& operation) {
    // The look-up result counts only while a is ok, so a bad service name is not followed by a
    // complaint about the operations of Ao. The message joins the known names with ", ".
    const auto& known = host::device::operations(service);
    if (a.ok() && std::find(known.begin(), known.end(), operation) == known.end()) {
        std::string list;
        for (const std::string& op : known) list += (list.empty() ? "" : ", ") + op;
        a.fail("unknown operation " + operation + " of " + name(service) + " (" + list + ")");
    }
}

void deviceStart(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    int hidden = 0;
    if (a.accept("after")) {
        hidden = a.int32("N");
        if (a.ok() && hidden < 0) a.fail("N: must not be negative");
    }
    if (!a.end()) return;
    if (s.device.isRunning(service)) {
        a.refuse(name(service) + " is already running");
        return;
    }
    check(a, s.device.start(service, hidden), "device start " + name(service));
}

// "device kill SERVICE at-link" and "... stale N" have commands of their own.
void deviceKill(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    bool hold = false;
    if (a.more()) {
        std::string mode = a.word("hold, at-link, stale or on");
        hold = mode == "hold";
        if (a.ok() && !hold) a.fail("expected hold, at-link, stale or on, got " + mode);
    }
    if (requireRunning(s, a, service) && a.end() && !(hold && refused(s, a, Feature::Hold))) {
        check(a, s.device.kill(service, hold), "device kill " + name(service));
    }
}

void deviceKillAtLink(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    bool hold = a.accept("hold");
    if (requireRunning(s, a, service) && a.end() && !refused(s, a, Feature::AtLink)) {
        s.device.killAtLink(service, hold);
    }
}

// N of "stale N".
int staleLookups(Args& a) {
    // Zero is allowed. A negative count is reported as malformed, and since n is still returned,
    // the caller relies on end() or requireRunning() to stop. The 32-bit reader also takes
    // unsigned values, so 4294967295 arrives as -1 and is rejected here.
    int n = a.int32("N");
    if (a.ok() && n < 0) a.fail("N: must not be negative");
    return n;
}

void deviceKillStale(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    int n = staleLookups(a);
    if (requireRunning(s, a, service) && a.end() && !refused(s, a, Feature::Stale)) {
        s.device.killStale(service, n);
    }
}

void deviceRestartStale(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    int n = staleLookups(a);
    if (requireRunning(s, a, service) && a.end() && !refused(s, a, Feature::Stale)) {
        s.device.restartStale(service, n);
    }
}

// A trap for the next instance that receives OPERATION, so the service need not be running.
void deviceKillOn(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    std::string operation = a.word("OPERATION");
    checkOperation(a, service, operation);
    bool hold = a.accept("hold");
    if (a.end() && !(hold && refused(s, a, Feature::Hold))) {
        check(a, s.device.killOn(service, operation, hold), "device kill " + name(service) + " on");
    }
}

void deviceRelease(Simulation& s, Context& c, Args& a) {
    if (!a.end() || refused(s, a, Feature::Release)) return;
    // A delivered death always makes the library log it.
    uint64_t before = s.output.lines();
    s.device.release();
    if (s.output.lines() == before)
        c.out.note("nothing was held: no death notification to deliver");
}

void deviceRestart(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    if (requireRunning(s, a, service) && a.end()) {
        check(a, s.device.restart(service), "device restart " + name(service));
    }
}

void deviceDeclare(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    if (a.end()) check(a, s.device.declare(service), "device declare " + name(service));
}

void deviceUndeclare(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    if (a.end()) check(a, s.device.undeclare(service), "device undeclare " + name(service));
}

void deviceImpostor(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    if (a.end()) check(a, s.device.impostor(service), "device impostor " + name(service));
}

void serviceAnswer(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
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
    if (!requireRunning(s, a, service) || !a.end()) return;
    check(a,
          answer ? s.device.setAnswer(service, operation, *answer)
                 : s.device.resetAnswer(service, operation),
          "service " + name(service) + " answer");
}

void serviceNested(Simulation& s, Context&, Args& a) {
    Service service = readService(a);
    if (a.ok() && service == Service::Face) a.fail("face takes no callbacks (ao, druvo or motion)");
    std::string mode = a.word("on|off");
    if (a.ok() && mode != "on" && mode != "off") a.fail("expected on or off, got " + mode);
    if (requireRunning(s, a, service) && a.end()) {
        check(a, s.device.setNested(service, mode == "on"), "service " + name(service) + " nested");
    }
}

// A result or event that the running instance had nobody to send to.
void noteUnheard(Context& c, int received, const std::string& nobody) {
    // Zero receivers is not an error: the command did run, and the note explains why no callback
    // line follows.
    if (received == 0) c.out.note("the service holds " + nobody + ": nobody received it");
}

// The service is fixed by the command words, so reading starts at the pipeline. All three values
// are read before any check, which makes a malformed argument win over "ao is not running".
void aoDone(Simulation& s, Context& c, Args& a) {
    int32_t pipeline = a.int32("PIPELINE");
    int32_t value = a.int32("RESULTVALUE");
    std::string data = a.string("STRING");
    if (!requireRunning(s, a, Service::Ao) || !a.end()) return;
    noteUnheard(c, s.device.aoDone(pipeline, value, data),
                "no listener of pipeline " + std::to_string(pipeline));
}

// Takes no data string, unlike done; the count of listeners reached decides whether the note is
// printed.
void aoError(Simulation& s, Context& c, Args& a) {
    int32_t pipeline = a.int32("PIPELINE");
    int32_t errcode = a.int32("ERRCODE");
    if (!requireRunning(s, a, Service::Ao) || !a.end()) return;
    noteUnheard(c, s.device.aoError(pipeline, errcode),
                "no listener of pipeline " + std::to_string(pipeline));
}

void druvoCapabilities(Simulation& s, Context&, Args& a) {
    if (a.accept("fail")) {
        if (a.end())
            check(a, s.device.setDruvoCapabilities(std::nullopt), "service druvo capabilities");
        return;
    }
    std::vector<int32_t> types;
    while (a.ok() && a.more()) types.push_back(a.int32("TYPE"));
    if (a.end()) check(a, s.device.setDruvoCapabilities(types), "service druvo capabilities");
}

void druvoHandles(Simulation& s, Context&, Args& a) {
    int64_t start = a.int64("START");
    if (a.end()) check(a, s.device.setDruvoHandleStart(start), "service druvo handles");
}

// Both lists must be given, even when empty. The first holds 32-bit items and the second 64-bit
// ones, so a large value such as 4294967296 fits only in the second.
void druvoEvent(Simulation& s, Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    int32_t code = a.int32("EVENTCODE");
    std::vector<int32_t> ints = a.int32List("INTLIST");
    std::vector<int64_t> longs = a.int64List("LONGLIST");
    if (!requireRunning(s, a, Service::Druvo) || !a.end()) return;
    noteUnheard(c, s.device.druvoEvent(type, code, ints, longs),
                "no client of type " + std::to_string(type));
}

// There is no client type to select by: the type is part of the event, and the note appears when
// no callback is registered.
void motionEvent(Simulation& s, Context& c, Args& a) {
    int32_t type = a.int32("TYPE");
    std::vector<int32_t> data = a.int32List("LIST");
    if (!requireRunning(s, a, Service::Motion) || !a.end()) return;
    noteUnheard(c, s.device.motionEvent(type, data), "no motion callback");
}

// Binds the simulation to a plain handler function. s is captured by reference, so it must outlive
// every table that holds the command, while the handler pointer is copied.
Command command(Simulation& s, std::vector<std::string> words, std::string usage,
                std::string summary, Handler handler) {
    return {std::move(words), std::move(usage), std::move(summary),
            [&s, handler](Context& c, Args& a) { handler(s, c, a); }};
}

}  // namespace

// A "*" stands for the service and stays an argument, so "device kill ao at-link" reaches its
// handler with ao alone. The longer forms have more literal words than plain "device kill", which
// is what must make them win over it. Each command keeps a reference to s.
shell::Group deviceCommands(Simulation& s) {
    return {"device",
            "the simulated device: service processes, their deaths and the manifest "
            "(SERVICE is ao, druvo, motion or face)",
            {command(s, {"device", "start"}, "device start SERVICE [after N]",
                     "a new instance, found only after N more failed look-ups", deviceStart),
             command(s, {"device", "kill"}, "device kill SERVICE [hold]",
                     "the process dies; returns once the library has handled the death (with "
                     "hold: the death notifications wait for device release)",
                     deviceKill),
             command(s, {"device", "kill", "*", "at-link"}, "device kill SERVICE at-link [hold]",
                     "dies right after the library's next interface check of it, before the "
                     "death link is made",
                     deviceKillAtLink),
             command(s, {"device", "kill", "*", "stale"}, "device kill SERVICE stale N",
                     "kill, and the next N look-ups answer with the dead instance's binder",
                     deviceKillStale),
             command(s, {"device", "kill", "*", "on"}, "device kill SERVICE on OPERATION [hold]",
                     "the next instance to receive OPERATION dies before it answers", deviceKillOn),
             command(s, {"device", "release"}, "device release",
                     "delivers the held death notifications", deviceRelease),
             command(s, {"device", "restart"}, "device restart SERVICE",
                     "kill, with the new instance registered before the death is delivered",
                     deviceRestart),
             command(s, {"device", "restart", "*", "stale"}, "device restart SERVICE stale N",
                     "restart, and the next N look-ups answer with the dead instance's binder",
                     deviceRestartStale),
             command(s, {"device", "declare"}, "device declare SERVICE",
                     "puts the service in the manifest", deviceDeclare),
             command(s, {"device", "undeclare"}, "device undeclare SERVICE",
                     "takes the service out of the manifest", deviceUndeclare),
             command(s, {"device", "impostor"}, "device impostor SERVICE",
                     "registers a binder of another interface under the name", deviceImpostor)}};
}

// answer and nested take the service through "*", so their handlers read it first. The others
// spell it out as a literal word, so their handlers start at the next argument and name the
// service themselves.
shell::Group serviceCommands(Simulation& s) {
    return {"service",
            "how the running service instances answer, and what they send",
            {command(s, {"service", "*", "answer"},
                     "service SERVICE answer OPERATION VALUE|fail|specific N|default",
                     "how the running instance answers OPERATION", serviceAnswer),
             command(s, {"service", "*", "nested"}, "service SERVICE nested on|off",
                     "the instance calls each new callback once before it answers the "
                     "registration",
                     serviceNested),
             command(s, {"service", "ao", "done"}, "service ao done PIPELINE RESULTVALUE STRING",
                     "onPipelineDone to every listener of the pipeline", aoDone),
             command(s, {"service", "ao", "error"}, "service ao error PIPELINE ERRCODE",
                     "onError to every listener of the pipeline", aoError),
             command(s, {"service", "druvo", "capabilities"},
                     "service druvo capabilities TYPE...|fail",
                     "what getCapabilities returns, now and for later instances",
                     druvoCapabilities),
             command(s, {"service", "druvo", "handles"}, "service druvo handles START",
                     "the next handle handed out (new instances count from it too)", druvoHandles),
             command(s, {"service", "druvo", "event"},
                     "service druvo event TYPE EVENTCODE INTLIST LONGLIST",
                     "NotifyDRUVOEvent to the client of that type", druvoEvent),
             command(s, {"service", "motion", "event"}, "service motion event TYPE LIST",
                     "onMotionupdated to the latest callback", motionEvent)}};
}

}  // namespace vok::sim
