#include <VokClient.h>
#include <android/binder_manager.h>
#include <host/services.h>

#include <vector>

#include "target.h"

namespace bench {

namespace {

using host::device::Service;

template <typename I>
std::shared_ptr<I> lookUp(Service service) {
    ndk::SpAIBinder binder(
            AServiceManager_checkService(host::device::instanceName(service).c_str()));
    return I::fromBinder(binder);
}

}  // namespace

void Proxies::connect() {
    ao = lookUp<ao::IAOService>(Service::Ao);
    druvo = lookUp<druvo::IDRUVOService>(Service::Druvo);
    motion = lookUp<motion::IMotion>(Service::Motion);
}

void connectBoth(Proxies& proxies) {
    std::vector<int32_t> caps;
    VokAoInit("3");
    VokDruvoGetCapabilities(caps);
    VokMotionStopMotionReco(0);
    proxies.connect();
}

}  // namespace bench
