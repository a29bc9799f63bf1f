// What every group of client_bench works with: the simulated device, the raw side's proxies,
// and the timing helpers.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/IMotion.h>
#include <benchmark/benchmark.h>
#include <host/device.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench {

namespace ao = aidl::vendor::zantu::hardware::aoservice;
namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;
namespace motion = aidl::vendor::zantu::hardware::motion;
using Clock = std::chrono::steady_clock;

// The raw side's proxies, looked up once, as a caller holding its own connection would.
struct Proxies {
    std::shared_ptr<ao::IAOService> ao;
    std::shared_ptr<druvo::IDRUVOService> druvo;
    std::shared_ptr<motion::IMotion> motion;

    void connect();
};

class Session {
  public:
    // Connects the library and the raw side before anything is timed: a first call connects,
    // the benchmarks measure calls.
    explicit Session(host::device::Device& device);

    host::device::Device& device() { return simulated; }
    Proxies& raw() { return proxies; }
    // Fresh instances before the first recovery or connection, once.
    void freshServices();

  private:
    host::device::Device& simulated;
    Proxies proxies;
    bool fresh = false;
};

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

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
