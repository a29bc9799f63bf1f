// device ... and service ...: vok-sim's commands on the simulated device and its services.
#pragma once

#include "command.h"
#include "device_side.h"
#include "output.h"

namespace vok::sim {

// What the device and service commands act on, for the whole run.
struct Simulation {
    DeviceSide& device;
    const Output& output;
};

shell::Group deviceCommands(Simulation& sim);
shell::Group serviceCommands(Simulation& sim);

}  // namespace vok::sim
