/*
 * Picks a client and a way to die for each strike and runs that fault against the client's
 * service. The faults are captureless lambdas in a table; all they need reaches them through the
 * Strike. Actions that wait for the device to fall idle run behind the pacing gate, while plain
 * kills and starts run among the callers' calls. Traps are armed before the restart or release
 * that should spring them.
 */
#include "faults.h"

#include <host/pause.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using host::device::Device;
using host::device::Service;

// The operations a recovery sends, for dying in the middle of one; face recovers nothing, so
// its one operation.
const std::vector<std::string> kReplayOperations[kClients] = {
        {"init", "registerListener", "registerPipelineWithParams"},
        {"getCapabilities", "registerClient"},
        {"registerCallback", "startMotionReco"},
        {"sendCommand"},
};

// What a fault works with: the service it kills and the run's device and threads.
struct Strike {
    Client client;
    Service service;
    Dice& dice;
    Device& device;
    Pacing& pacing;
    unsigned threads;

    // For faults after which the service may be up or down, depending on the dice or on whether a
    // trap went off; a running service is left alone.
    void startIfDown() {
        if (!device.isRunning(service)) device.start(service);
    }
    const std::string& pickReplayOperation() {
        const auto& ops = kReplayOperations[client];
        // pick() takes a remainder by the size, so each client's list needs at least one
        // operation.
        return ops[static_cast<size_t>(dice.pick(ops.size()))];
    }
};

struct Fault {
    const char* name;  // also the fault thread's state while it runs
    void (*run)(Strike& s);
};

const Fault kFaults[] = {
        {"kill, start",
         [](Strike& s) {
             // NoWait does not wait for idle, so no gate is needed and callers can run into the
             // gap before the start.
             s.device.kill(s.service, Device::Kill::NoWait);
             s.device.start(s.service);
         }},
        {"restart", [](Strike& s) { s.pacing.withGate([&] { s.device.restart(s.service); }); }},
        {"kill held, release",
         [](Strike& s) {
             s.pacing.withGate([&] {
                 s.device.kill(s.service, Device::Kill::Hold);
                 // Half the time the replacement is up before the old instance's death is let out;
                 // otherwise the service starts only after the release, below.
                 if (s.dice.pick(2) == 0) s.device.start(s.service);
                 s.device.release();
             });
             s.startIfDown();
         }},
        {"down past the look-ups",
         [](Strike& s) {
             // With 4 caller threads the service stays down for 32 more calls, or fewer if the
             // callers finish or the run stops first.
             s.device.kill(s.service, Device::Kill::NoWait);
             // Down while the callers make calls of their own; then back slowly.
             s.pacing.waitForCalls(Pacing::Waiter::Fault, s.pacing.callsDone() + s.threads * 8);
             s.device.start(s.service, s.dice.pick(2) == 0 ? 0 : kClientInfo[s.client].lookups + 2);
         }},
        {"die at the interface check",
         [](Strike& s) {
             s.pacing.withGate([&] {
                 bool hold = s.dice.pick(2) == 0;
                 s.device.kill(s.service, Device::Kill::Hold);
                 s.device.start(s.service);
                 // Set while the first death is still held, so the trap is in place before the
                 // release lets the client react.
                 s.device.killAtLink(s.service, hold);
                 s.device.release();
             });
         }},
        {"kill stale",
         [](Strike& s) {
             // The count passed is 1 to 3, as pick(3) gives 0 to 2.
             s.pacing.withGate([&] { s.device.killStale(s.service, 1 + s.dice.pick(3)); });
             s.startIfDown();
         }},
        {"restart stale",
         [](Strike& s) {
             s.pacing.withGate([&] { s.device.restartStale(s.service, 1 + s.dice.pick(3)); });
         }},
        {"die on an operation of the replay",
         [](Strike& s) {
             bool hold = s.dice.pick(2) == 0;
             // Armed ahead of the restart, because the replay that should trip it may already run
             // inside that call.
             s.device.killOn(s.service, s.pickReplayOperation(), hold);
             s.pacing.withGate([&] {
                 s.device.restart(s.service);
                 if (hold) s.device.release();
             });
             s.startIfDown();
         }},
        {"die during a recovery",
         [](Strike& s) {
             // Back at one of the recovery's look-up pauses, and dying again on its replay.
             s.device.killOn(s.service, s.pickReplayOperation());
             Device* device = &s.device;
             Service service = s.service;
             // Captures a plain pointer and the service by value, so the action does not depend on
             // the Strike, which lives only as long as this fault.
             host::pause::atPause(1 + static_cast<uint64_t>(s.dice.pick(3)),
                                  [device, service] { device->start(service); });
             s.pacing.withGate([&] { s.device.kill(s.service); });
             // A recovery that took fewer pauses than the number picked leaves the action unused;
             // cleared here, it cannot start a service during a later fault.
             host::pause::clearAction();
             s.startIfDown();
         }},
        {"kill, wait, start",
         [](Strike& s) {
             s.pacing.withGate([&] { s.device.kill(s.service); });
             s.device.start(s.service);
         }},
};

}  // namespace

// The client is drawn before the fault, and the faults draw from the same dice, so reordering any
// draw changes what a given seed does.
void Faults::strike(Dice& dice) {
    Client client = static_cast<Client>(dice.pick(kClients));
    ThreadState& me = pacing.fault();
    const Fault& fault = kFaults[dice.pick(std::size(kFaults))];
    ++stats.clients[client].deaths;
    Strike strike{client, kClientInfo[client].service, dice, device, pacing, threads};
    // The watchdog may read this pointer at any moment, which works because the names are literals
    // in a static table.
    me.state = fault.name;
    fault.run(strike);
    me.state = "between faults";
}
