// The simulated device as a run's site: every way it can kill a service, held deaths, deaths at
// the interface check and stale look-ups included.
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/pause.h>

#include <iterator>
#include <string>
#include <vector>

#include "site.h"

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

// A fault with the device it works on.
struct DeviceStrike {
    const Strike& s;
    Device& device;
    Service service;

    void startIfDown() {
        if (!device.isRunning(service)) device.start(service);
    }
    const std::string& pickReplayOperation() {
        const auto& ops = kReplayOperations[s.client];
        return ops[static_cast<size_t>(s.dice.pick(ops.size()))];
    }
};

struct Fault {
    const char* name;  // also the fault thread's state while it runs
    void (*run)(DeviceStrike& d);
};

const Fault kFaults[] = {
        {"kill, start",
         [](DeviceStrike& d) {
             d.device.kill(d.service, Device::Kill::NoWait);
             d.device.start(d.service);
         }},
        {"restart",
         [](DeviceStrike& d) { d.s.pacing.withGate([&] { d.device.restart(d.service); }); }},
        {"kill held, release",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] {
                 d.device.kill(d.service, Device::Kill::Hold);
                 if (d.s.dice.pick(2) == 0) d.device.start(d.service);
                 d.device.release();
             });
             d.startIfDown();
         }},
        {"down past the look-ups",
         [](DeviceStrike& d) {
             d.device.kill(d.service, Device::Kill::NoWait);
             // Down while the callers make calls of their own; then back slowly.
             d.s.pacing.waitForCalls(Pacing::Waiter::Fault,
                                     d.s.pacing.callsDone() + d.s.threads * 8);
             d.device.start(d.service,
                            d.s.dice.pick(2) == 0 ? 0 : kClientInfo[d.s.client].lookups + 2);
         }},
        {"die at the interface check",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] {
                 bool hold = d.s.dice.pick(2) == 0;
                 d.device.kill(d.service, Device::Kill::Hold);
                 d.device.start(d.service);
                 d.device.killAtLink(d.service, hold);
                 d.device.release();
             });
         }},
        {"kill stale",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] { d.device.killStale(d.service, 1 + d.s.dice.pick(3)); });
             d.startIfDown();
         }},
        {"restart stale",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] { d.device.restartStale(d.service, 1 + d.s.dice.pick(3)); });
         }},
        {"die on an operation of the replay",
         [](DeviceStrike& d) {
             bool hold = d.s.dice.pick(2) == 0;
             d.device.killOn(d.service, d.pickReplayOperation(), hold);
             d.s.pacing.withGate([&] {
                 d.device.restart(d.service);
                 if (hold) d.device.release();
             });
             d.startIfDown();
         }},
        {"die during a recovery",
         [](DeviceStrike& d) {
             // Back at one of the recovery's look-up pauses, and dying again on its replay.
             d.device.killOn(d.service, d.pickReplayOperation());
             Device* device = &d.device;
             Service service = d.service;
             host::pause::atPause(1 + static_cast<uint64_t>(d.s.dice.pick(3)),
                                  [device, service] { device->start(service); });
             d.s.pacing.withGate([&] { d.device.kill(d.service); });
             host::pause::clearAction();
             d.startIfDown();
         }},
        {"kill, wait, start",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] { d.device.kill(d.service); });
             d.device.start(d.service);
         }},
};

class HostSite : public Site {
  public:
    explicit HostSite(const Settings& settings) {
        ABinderProcess_startThreadPool();
        host::device::Options options;
        options.timeScale = settings.timeScale;
        device = std::make_unique<Device>(options);
    }
    ~HostSite() override {
        Device::waitIdle();
        device.reset();
        host::binder::reset();
    }

    size_t faults() const override { return std::size(kFaults); }
    const char* faultName(size_t way) const override { return kFaults[way].name; }
    void strike(size_t way, const Strike& strike) override {
        DeviceStrike d{strike, *device, strike.service()};
        kFaults[way].run(d);
    }
    void restore() override {
        device->release();
        host::pause::clearAction();
        for (Service s : host::device::kServices) {
            if (!device->isRunning(s)) device->start(s);
        }
    }
    bool isRunning(Service service) const override { return device->isRunning(service); }
    void waitIdle() override { Device::waitIdle(); }

    void setDruvoCapabilities(const std::vector<int32_t>& clientTypes) override {
        device->setDruvoCapabilities(clientTypes);
    }
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) override {
        return device->aoDone(pipelineId, resultValue, data);
    }
    int aoError(int32_t pipelineId, int32_t errcode) override {
        return device->aoError(pipelineId, errcode);
    }
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues) override {
        return device->druvoEvent(clientType, eventCode, intValues, longValues);
    }
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) override {
        return device->motionEvent(motionType, motionData);
    }
    size_t aoListeners(int32_t pipelineId) override {
        return device->aoListeners(pipelineId).size();
    }
    size_t druvoClients(int32_t clientType) override {
        size_t held = 0;
        for (const auto& client : device->druvoClients()) held += client.clientType == clientType;
        return held;
    }
    size_t motionCallbacks() override { return device->motionCallbacks().size(); }

    std::vector<std::string> timeline() override { return device->timeline(); }
    void clearCapture() override { device->clearCapture(); }

  private:
    std::unique_ptr<Device> device;
};

}  // namespace

std::unique_ptr<Site> makeSite(const Settings& settings) {
    return std::make_unique<HostSite>(settings);
}
