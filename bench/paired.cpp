#include "paired.h"

#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/aoservice/BnAOServiceListener.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/IBiometricsFaceRecognize.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/BnDRUVOServiceCallBack.h>
#include <aidl/vendor/zantu/hardware/motion/BnMotionCallback.h>
#include <android/binder_manager.h>
#include <benchmark/benchmark.h>
#include <host/services.h>

#include <string>

namespace bench {

namespace {

namespace face = aidl::vendor::zantu::hardware::biometrics::kvfacerecognize;
using host::device::Service;

// Gives the raw registrations a real binder object to send. Like the empty callables handed to the
// library, it drops whatever arrives. DruvoCallback and MotionCallback below do the same for their
// services.
class AoListener : public ao::BnAOServiceListener {
  public:
    ndk::ScopedAStatus onError(int32_t) override { return ndk::ScopedAStatus::ok(); }
    ndk::ScopedAStatus onPipelineDone(const ao::PipelineHidlResult&) override {
        return ndk::ScopedAStatus::ok();
    }
};

class DruvoCallback : public druvo::BnDRUVOServiceCallBack {
  public:
    ndk::ScopedAStatus NotifyDRUVOEvent(const druvo::DRUVOClientHandleType&,
                                        const druvo::DRUVOServiceResult&) override {
        return ndk::ScopedAStatus::ok();
    }
};

class MotionCallback : public motion::BnMotionCallback {
  public:
    ndk::ScopedAStatus onMotionupdated(const motion::Motions_event_t&) override {
        return ndk::ScopedAStatus::ok();
    }
};

// Library results are added here, while raw calls get its address and overwrite it, so the final
// value means nothing; it only keeps the results in use.
int32_t gSink = 0;

// One side of a pair: before and after untimed around the call.
Clock::duration timeSide(const std::function<void()>& before, const std::function<void()>& call,
                         const std::function<void()>& after) {
    before();
    // The clock reads and the call through std::function cost both sides about the same, which
    // pulls the ratio slightly towards 1: 50 µs against 40 is 1.25, but with 1 µs added to each it
    // is 51 / 41, about 1.24.
    Clock::time_point t0 = Clock::now();
    call();
    Clock::duration d = Clock::now() - t0;
    after();
    return d;
}

// A pair's run, which ends once its target has settled; the target is tidied now and then,
// outside the timed calls.
class PairedFixture {
  public:
    PairedFixture(Target& target, const Pair& pair) : target(target), pair(pair) {}
    ~PairedFixture() { target.settle(); }

    // Each goes first every other time, so that neither always finds the service's thread
    // just woken by the other. Returns the library's time.
    Clock::duration iteration() {
        Clock::duration lib{};
        if ((iterations & 1) == 0) {
            lib = timeLib();
            timeRaw();
        } else {
            timeRaw();
            lib = timeLib();
        }
        if ((iterations++ & 255) == 255) target.tidy();
        return lib;
    }
    void count(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["lib_us"] = seconds(libTotal) * 1e6 / n;
        state.counters["raw_us"] = seconds(rawTotal) * 1e6 / n;
        state.counters["ratio"] = seconds(libTotal) / seconds(rawTotal);
    }

  private:
    Clock::duration timeLib() {
        Clock::duration d = timeSide(pair.libBefore, pair.lib, pair.libAfter);
        libTotal += d;
        return d;
    }
    void timeRaw() { rawTotal += timeSide(pair.rawBefore, pair.raw, pair.rawAfter); }

    Target& target;
    const Pair& pair;
    Clock::duration libTotal{};
    Clock::duration rawTotal{};
    size_t iterations = 0;
};

void BM_Paired(benchmark::State& state, Target* target, const Pair* pair) {
    PairedFixture fixture(*target, *pair);
    for (auto _ : state) state.SetIterationTime(seconds(fixture.iteration()));
    fixture.count(state);
}

}  // namespace

std::vector<Pair> pairs(Target& target) {
    static const std::vector<int32_t> kInfo{1, 2, 3, 4};
    static const std::vector<uint8_t> kBytes{1, 2, 3, 4, 5, 6, 7, 8};
    // Handles of the raw druvo registrations, undone after each call.
    static druvo::DRUVOClientHandleType handle;
    Proxies* raw = &target.raw();
    auto noop = [] {};
    std::vector<Pair> out;
    out.push_back({"VokAoInit", [] { gSink += VokAoInit("3"); },
                   [raw] { raw->ao->init("3", &gSink); }, noop, noop, noop, noop});
    out.push_back(
            {"VokAoRegisterListener",
             [] { gSink += VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 5, 1, 2); },
             [raw] {
                 raw->ao->registerListener(ndk::SharedRefBase::make<AoListener>(), 6, 1, 2, &gSink);
             },
             noop, [] { VokAoUnregisterListener(5, 1); }, noop,
             [raw] { raw->ao->unregisterListener(6, 1, &gSink); }});
    out.push_back(
            {"VokAoUnregisterListener", [] { gSink += VokAoUnregisterListener(5, 1); },
             [raw] { raw->ao->unregisterListener(6, 1, &gSink); },
             [] { VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 5, 1, 2); }, noop,
             [raw] {
                 raw->ao->registerListener(ndk::SharedRefBase::make<AoListener>(), 6, 1, 2, &gSink);
             },
             noop});
    out.push_back({"VokAoRegisterPipelineWithParams",
                   [] { gSink += VokAoRegisterPipelineWithParams(7, "pipeline params"); },
                   [raw] { raw->ao->registerPipelineWithParams(8, "pipeline params", &gSink); },
                   noop, noop, noop, noop});
    out.push_back({"VokAoRunCommandWithParams",
                   [] { gSink += VokAoRunCommandWithParams("command", "params"); },
                   [raw] { raw->ao->runCommandWithParams("command", "params", &gSink); }, noop,
                   noop, noop, noop});
    out.push_back({"VokDruvoGetCapabilities",
                   [] {
                       std::vector<int32_t> caps;
                       VokDruvoGetCapabilities(caps);
                       gSink += static_cast<int32_t>(caps.size());
                   },
                   [raw] {
                       std::vector<druvo::DRUVOCapability> caps;
                       raw->druvo->getCapabilities(&caps);
                       gSink += static_cast<int32_t>(caps.size());
                   },
                   noop, noop, noop, noop});
    out.push_back({"VokDruvoRegisterClient",
                   [] {
                       gSink += VokDruvoRegisterClient(
                               [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 1);
                   },
                   [raw] {
                       raw->druvo->registerClient(ndk::SharedRefBase::make<DruvoCallback>(), 2, "0",
                                                  &handle, &gSink);
                   },
                   noop, [] { VokDruvoUnregisterClient(1); }, noop,
                   [raw] { raw->druvo->unregisterClient(handle, &gSink); }});
    out.push_back({"VokDruvoUnregisterClient", [] { gSink += VokDruvoUnregisterClient(1); },
                   [raw] { raw->druvo->unregisterClient(handle, &gSink); },
                   [] {
                       VokDruvoRegisterClient(
                               [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 1);
                   },
                   noop,
                   [raw] {
                       raw->druvo->registerClient(ndk::SharedRefBase::make<DruvoCallback>(), 2, "0",
                                                  &handle, &gSink);
                   },
                   noop});
    out.push_back({"VokSendCommonData", [] { gSink += VokSendCommonData(1, 2); },
                   [raw] { raw->druvo->sendCommonData(1, 2, &gSink); }, noop, noop, noop, noop});
    out.push_back({"VokMotionRegisterCallback",
                   [] { gSink += VokMotionRegisterCallback([](int32_t, std::vector<int32_t>) {}); },
                   [raw] {
                       raw->motion->registerCallback(ndk::SharedRefBase::make<MotionCallback>(),
                                                     &gSink);
                   },
                   noop, noop, noop, noop});
    out.push_back({"VokMotionStartMotionReco", [] { gSink += VokMotionStartMotionReco(3); },
                   [raw] { raw->motion->startMotionReco(3, -1, 0, &gSink); }, noop, noop, noop,
                   noop});
    out.push_back({"VokMotionStopMotionReco", [] { gSink += VokMotionStopMotionReco(3); },
                   [raw] { raw->motion->stopMotionReco(3, &gSink); }, noop, noop, noop, noop});
    out.push_back({"VokMotionSendInfo", [] { gSink += VokMotionSendInfo(3, kInfo); },
                   [raw] { raw->motion->sendInfoToMotion(3, kInfo, &gSink); }, noop, noop, noop,
                   noop});
    // The face channel keeps no connection, so neither does its raw equivalent: one look-up
    // and one command, as a caller that follows the same rule would do.
    out.push_back(
            {"VokFaceIdSendCommand", [] { gSink += VokFaceIdSendCommand(1, kBytes.data(), 8); },
             [] {
                 // Named once, as a caller would.
                 static const std::string instance = host::device::instanceName(Service::Face);
                 if (!AServiceManager_isDeclared(instance.c_str())) return;
                 ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
                 auto service = face::IBiometricsFaceRecognize::fromBinder(binder);
                 // From the same buffer the library is given.
                 const std::vector<uint8_t> bytes(kBytes.data(), kBytes.data() + 8);
                 if (service) service->sendCommand(1, bytes, &gSink);
             },
             noop, noop, noop, noop});
    return out;
}

void registerPaired(Target& target, bool quick) {
    static const std::vector<Pair> kPairs = pairs(target);
    for (const Pair& pair : kPairs) {
        auto* benchmark = benchmark::RegisterBenchmark((std::string("Paired/") + pair.name).c_str(),
                                                       BM_Paired, &target, &pair);
        benchmark->UseManualTime()->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
        if (quick) {
            // Each pair's iterations fixed instead of found by timing, which takes most of a
            // full run's time.
            benchmark->Iterations(400)->Repetitions(5);
        } else {
            benchmark->MinTime(0.2)->Repetitions(7);
        }
    }
}

}  // namespace bench
