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

// strike() picks an entry by index, and the array's size is a template argument of HostSite's
// base, so a new entry needs no count changed elsewhere.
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
                 // Half the time the new service is up before the held death is let go; otherwise
                 // the death arrives with the service down, and startIfDown() brings it back after
                 // the gate opens.
                 if (d.s.dice.pick(2) == 0) d.services.start(d.service);
                 d.services.release();
             });
             d.startIfDown();
         }},
        {"down past the look-ups",
         [](DeviceStrike& d) {
             // Runs without the gate, which would hold back the very calls waited for. With 4
             // threads and 1000 calls done, the wait ends at 1032, or earlier if the callers
             // finish or the run stops.
             d.services.kill(d.service, Device::Kill::NoWait);
             // Down while the callers make calls of their own; then back slowly.
             d.s.pacing.waitForCalls(Pacing::Waiter::Fault,
                                     d.s.pacing.callsDone() + d.s.threads * 8);
             // The slow start goes two past the client's own look-up budget, so a budget of 5
             // gives 7.
             d.services.start(d.service,
                              d.s.dice.pick(2) == 0 ? 0 : kClientInfo[d.s.client].lookups + 2);
         }},
        {"die at the interface check",
         [](DeviceStrike& d) {
             d.s.pacing.withGate([&] {
                 bool hold = d.s.dice.pick(2) == 0;
                 d.services.kill(d.service, Device::Kill::Hold);
                 d.services.start(d.service);
                 // Armed on the new service while the first death is still held, so the recovery
                 // that release() sets off meets the trap. With hold, the second death stays back
                 // until a later release, such as the one in restore().
                 d.services.killAtLink(d.service, hold);
                 d.services.release();
             });
         }},
        {"kill stale",
         [](DeviceStrike& d) {
             // Between 1 and 3 stale look-ups.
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
             // Armed before the restart, because the replay it should interrupt follows from that
             // restart. A held death is released inside the gate, and startIfDown() covers a
             // service the trap has killed.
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

class HostSite : public DrivenSite<Device, std::size(kFaults)> {
  public:
    explicit HostSite(const Settings& settings) : DrivenSite(kFaults) {
        ABinderProcess_startThreadPool();
        host::device::Options options;
        options.timeScale = settings.timeScale;
        services = std::make_unique<Device>(options);
    }
    ~HostSite() override {
        // Pending work must end before the device it uses is destroyed, and the binder state is
        // reset only once the device is gone.
        Device::waitIdle();
        services.reset();
        host::binder::reset();
    }

    void restore() override {
        // Held deaths go first, so the base class restores services with no death still kept back.
        services->release();
        DrivenSite::restore();
    }
    void waitIdle() override { Device::waitIdle(); }
    std::vector<std::string> timeline() override { return services->timeline(); }
    void clearCapture() override { services->clearCapture(); }
};

}  // namespace

// Does not return null, so main's check for a failed start matters only for a site that can fail
// to start.
std::unique_ptr<Site> makeSite(const Settings& settings) {
    return std::make_unique<HostSite>(settings);
}
