// What the fault thread does to the services: one fault per death, picked from a table of
// every way the simulated device can kill a service.
#pragma once

#include <host/device.h>

#include "clients.h"
#include "pacing.h"
#include "records.h"

class Faults {
  public:
    Faults(host::device::Device& device, Pacing& pacing, Stats& stats, unsigned threads)
        : device(device), pacing(pacing), stats(stats), threads(threads) {}

    // Kills a service picked at random in a way picked at random; the service may be down
    // afterwards, for the callers to meet.
    void strike(Dice& dice);

  private:
    host::device::Device& device;
    Pacing& pacing;
    Stats& stats;
    const unsigned threads;
};
