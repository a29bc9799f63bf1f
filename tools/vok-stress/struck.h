// What the two sites' fault tables share: a fault's service with what it is driven through (the
// simulated device or the supervisor, which start, kill, restart and arm a trap alike), and the
// faults that read the same on both.
#pragma once

#include <host/pause.h>

#include <string>
#include <vector>

#include "site.h"

// The operations a recovery sends, for dying in the middle of one; face recovers nothing, so
// its one operation.
inline const std::vector<std::string> kReplayOperations[kClients] = {
        {"init", "registerListener", "registerPipelineWithParams"},
        {"getCapabilities", "registerClient"},
        {"registerCallback", "startMotionReco"},
        {"sendCommand"},
};

template <typename Services>
struct Struck {
    const Strike& s;
    Services& services;
    host::device::Service service;

    void startIfDown() {
        if (!services.isRunning(service)) services.start(service);
    }
    const std::string& pickReplayOperation() {
        const auto& ops = kReplayOperations[s.client];
        return ops[static_cast<size_t>(s.dice.pick(ops.size()))];
    }
};

template <typename Services>
struct Fault {
    const char* name;  // also the fault thread's state while it runs
    void (*run)(Struck<Services>& f);
};

// The new instance first, then the old one's death, handled.
template <typename Services>
void restartFault(Struck<Services>& f) {
    f.s.pacing.withGate([&] { f.services.restart(f.service); });
}

// Back at one of the recovery's look-up pauses, and dying again on its replay.
template <typename Services>
void dieDuringRecoveryFault(Struck<Services>& f) {
    f.services.killOn(f.service, f.pickReplayOperation());
    Services* services = &f.services;
    host::device::Service service = f.service;
    host::pause::atPause(1 + static_cast<uint64_t>(f.s.dice.pick(3)),
                         [services, service] { services->start(service); });
    f.s.pacing.withGate([&] { f.services.kill(f.service); });
    host::pause::clearAction();
    f.startIfDown();
}

template <typename Services>
void killWaitStartFault(Struck<Services>& f) {
    f.s.pacing.withGate([&] { f.services.kill(f.service); });
    f.services.start(f.service);
}
