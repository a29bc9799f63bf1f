// The simulated device as a run's site: every way it can kill a service, held deaths, deaths at
// the interface check and stale look-ups included.
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/pause.h>

#include <iterator>

#include "site.h"
#include "struck.h"

namespace {

using host::device::Device;
using host::device::Service;

using DeviceStrike = Struck<Device>;

const Fault<Device> kFaults[] = {
        {"kill, start",
         [](DeviceStrike& d) {
             d.services.kill(d.service, Device::Kill::NoWait);
             d.services.start(d.service);
         }},
        {"restart", restartFault<Device>},
        {"kill held, release",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] {
                 d.services.kill(d.service, Device::Kill::Hold);
                 if (d.s.dice.pick(2) == 0) d.services.start(d.service);
                 d.services.release();
             });
             d.startIfDown();
         }},
        {"down past the look-ups",
         [](DeviceStrike& d) {
             d.services.kill(d.service, Device::Kill::NoWait);
             // Down while the callers make calls of their own; then back slowly.
             d.s.pacing.waitForCalls(Pacing::Waiter::Fault,
                                     d.s.pacing.callsDone() + d.s.threads * 8);
             d.services.start(d.service,
                              d.s.dice.pick(2) == 0 ? 0 : kClientInfo[d.s.client].lookups + 2);
         }},
        {"die at the interface check",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] {
                 bool hold = d.s.dice.pick(2) == 0;
                 d.services.kill(d.service, Device::Kill::Hold);
                 d.services.start(d.service);
                 d.services.killAtLink(d.service, hold);
                 d.services.release();
             });
         }},
        {"kill stale",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] { d.services.killStale(d.service, 1 + d.s.dice.pick(3)); });
             d.startIfDown();
         }},
        {"restart stale",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] { d.services.restartStale(d.service, 1 + d.s.dice.pick(3)); });
         }},
        {"die on an operation of the replay",
         [](DeviceStrike& d) {
             bool hold = d.s.dice.pick(2) == 0;
             d.services.killOn(d.service, d.pickReplayOperation(), hold);
             d.s.pacing.withGate([&] {
                 d.services.restart(d.service);
                 if (hold) d.services.release();
             });
             d.startIfDown();
         }},
        {"die during a recovery", dieDuringRecoveryFault<Device>},
        {"kill, wait, start", killWaitStartFault<Device>},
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
