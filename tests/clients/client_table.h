// The three watched clients described alike, for suites that run one case per client.
#pragma once

#include <host/device.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client_test.h"

namespace vok::test {

struct Client {
    const char* name;
    host::device::Service service;
    const char* tag;
    const char* recover;     // "VokAoCmdRecover"
    const char* registered;  // its INFO line when the service registration starts a replay
    const char* refused;     // its ERROR line when the service manager refuses to tell it
    // Registers one callable named "A" that the replay must bring back; true on 0.
    std::function<bool(ClientLibrary&, host::device::Device&)> registerOne;
    // Has the running service call that callable; the number of callbacks made.
    std::function<int(host::device::Device&)> deliver;
    // The cb line the delivery gives.
    std::string delivered;
    // An entry point that records nothing; its result.
    std::function<int32_t(ClientLibrary&)> call;
};

void PrintTo(const Client& client, std::ostream* os);

// AO, camera always-on and motion.
std::vector<Client> clients();

}  // namespace vok::test
