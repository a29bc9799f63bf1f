// What the pairs of entry point and raw call run against, on the simulated device (Session) or
// on Android 14's own binder (real_bench.cpp): the raw side's proxies, and the untimed work
// around a run.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/IMotion.h>

#include <chrono>
#include <memory>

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

// The library and the raw side both connected before anything is timed: a first call connects,
// the benchmarks measure calls.
void connectBoth(Proxies& proxies);

class Target {
  public:
    virtual ~Target() = default;
    virtual Proxies& raw() = 0;
    // Now and then between iterations, untimed: keeps what the run records from growing.
    virtual void tidy() {}
    // After a pair's run: until what its calls started has ended.
    virtual void settle() {}
};

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace bench
