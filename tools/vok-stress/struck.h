// What the two sites share, over what drives their services (the simulated device or the
// supervisor, whose operations have the same names): a fault's service with its driver, the
// faults that read the same on both, and the services' side of a site.
#pragma once

#include <host/pause.h>

#include <iterator>
#include <memory>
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

// A site whose services' side is its driver's: the derived site makes the driver, with its
// threads, and gives the table of its faults.
template <typename Services, size_t kWays>
class DrivenSite : public Site {
  public:
    explicit DrivenSite(const Fault<Services> (&table)[kWays]) : table(table) {}

    size_t faults() const override { return kWays; }
    const char* faultName(size_t way) const override { return table[way].name; }
    void strike(size_t way, const Strike& strike) override {
        Struck<Services> f{strike, *services, strike.service()};
        table[way].run(f);
    }
    void restore() override {
        host::pause::clearAction();
        for (host::device::Service s : host::device::kServices) {
            if (!services->isRunning(s)) services->start(s);
        }
    }
    bool isRunning(host::device::Service service) const override {
        return services->isRunning(service);
    }

    void setDruvoCapabilities(const std::vector<int32_t>& clientTypes) override {
        services->setDruvoCapabilities(clientTypes);
    }
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) override {
        return services->aoDone(pipelineId, resultValue, data);
    }
    int aoError(int32_t pipelineId, int32_t errcode) override {
        return services->aoError(pipelineId, errcode);
    }
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues) override {
        return services->druvoEvent(clientType, eventCode, intValues, longValues);
    }
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) override {
        return services->motionEvent(motionType, motionData);
    }
    size_t aoListeners(int32_t pipelineId) override {
        return services->aoListeners(pipelineId).size();
    }
    size_t druvoClients(int32_t clientType) override {
        size_t held = 0;
        for (const auto& client : services->druvoClients()) {
            held += client.clientType == clientType;
        }
        return held;
    }
    size_t motionCallbacks() override { return services->motionCallbacks().size(); }

  protected:
    std::unique_ptr<Services> services;

  private:
    const Fault<Services> (&table)[kWays];
};
