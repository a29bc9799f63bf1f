// What every group of client_bench works with: the simulated device, the raw side's proxies,
// and the timing helpers.
#pragma once

#include <benchmark/benchmark.h>
#include <host/device.h>

#include <vector>

#include "target.h"

namespace bench {

class Session : public Target {
  public:
    // Both sides connected (connectBoth).
    explicit Session(host::device::Device& device);

    host::device::Device& device() { return simulated; }
    Proxies& raw() override { return proxies; }
    // The capture keeps every event: emptied now and then, outside the timed calls.
    void tidy() override { simulated.clearCapture(); }
    void settle() override { host::device::Device::waitIdle(); }
    // Fresh instances before the first recovery or connection, once.
    void freshServices();

  private:
    host::device::Device& simulated;
    Proxies proxies;
    bool fresh = false;
};

// The manual times of a benchmark's iterations, and their median.
class IterationTimes {
  public:
    void add(benchmark::State& state, Clock::duration d) {
        state.SetIterationTime(seconds(d));
        micros.push_back(seconds(d) * 1e6);
    }
    // In µs: a stray slow iteration (a thread the host starts, a page the kernel maps) moves a
    // mean of few iterations far more than the work measured.
    double medianMicros();

  private:
    std::vector<double> micros;
};

}  // namespace bench
