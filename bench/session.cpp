#include "session.h"

#include <VokClient.h>

#include <algorithm>
#include <string>

namespace bench {

using host::device::Device;
using host::device::Service;

Session::Session(Device& device) : simulated(device) {
    connectBoth(proxies);
    Device::waitIdle();
    simulated.clearCapture();
}

// The paired runs leave services holding what they were sent (the motion service keeps every
// callback), and every kill walks the proxies of every living process. The druvo records also
// need client types the library knows: the service reports them, and the library learns them
// when it connects again.
void Session::freshServices() {
    if (fresh) return;
    fresh = true;
    std::vector<int32_t> types{1, 2, 3};
    for (int32_t i = 0; i < 1000; ++i) types.push_back(100 + i);
    simulated.setDruvoCapabilities(types);
    for (Service service : {Service::Ao, Service::Druvo, Service::Motion}) {
        simulated.restart(service);
    }
    proxies.connect();
    // What the paired runs left recorded: a pipeline parameter and a motion callable.
    VokAoUnregisterListener(7, 0);
    VokMotionRegisterCallback(MotionEventCallback());
    Device::waitIdle();
    simulated.clearCapture();
}

double IterationTimes::medianMicros() {
    if (micros.empty()) return 0;
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    return micros[micros.size() / 2];
}

}  // namespace bench
