// The four clients as a run drives them, and the sizes of its workload.
#pragma once

#include <AidlAoHalWrapper.h>
#include <AidlDruvoHalWrapper.h>
#include <AidlFaceIdHalWrapper.h>
#include <AidlMotionHalWrapper.h>
#include <host/services.h>

#include <cstdint>
#include <random>

// Clients as the report lists them; face keeps no records.
enum Client { kAo, kDruvo, kMotion, kFace, kClients };

struct ClientInfo {
    const char* name;
    host::device::Service service;
    // Look-ups a connection may spend, half a second apart, before it gives up.
    int lookups;
};

inline constexpr ClientInfo kClientInfo[kClients] = {
        {"ao", host::device::Service::Ao, AoConnectionTraits::kLookups},
        {"druvo", host::device::Service::Druvo, DruvoConnectionTraits::kLookups},
        {"motion", host::device::Service::Motion, MotionConnectionTraits::kLookups},
        {"face", host::device::Service::Face, AidlFaceIdHalWrapper::kLookups},
};

inline constexpr int kDruvoTypes = 64;
inline constexpr int kMotionTypes = 64;
inline constexpr int kPipelinesPerThread = 4;

// The i-th pipeline of a caller thread.
inline int32_t pipelineOf(unsigned thread, int i) {
    // Half the ids have the top bit set, so the unsigned replay order differs from the signed.
    uint32_t id = thread * kPipelinesPerThread + static_cast<uint32_t>(i);
    return static_cast<int32_t>((i % 2 == 0) ? id + 1 : (0x80000000u | id));
}

// A thread's choices, fixed by its seed.
class Dice {
  public:
    explicit Dice(uint64_t seed) : rng(seed) {}
    // 0 .. n-1.
    int pick(uint64_t n) { return static_cast<int>(rng() % n); }

  private:
    std::mt19937_64 rng;
};
