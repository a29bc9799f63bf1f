// Costs of the host binder layer that every library call pays: a parcel round trip and one
// two-way call across simulated processes through the generated stubs.
#include <android/binder_manager.h>
#include <android/binder_parcel_utils.h>
#include <android/binder_process.h>
#include <benchmark/benchmark.h>
#include <host/binder_control.h>

#include "test_service.h"

namespace {

void BM_ParcelStringRoundTrip(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        ndk::ScopedAParcel parcel(AParcel_create());
        ndk::AParcel_writeString(parcel.get(), text);
        AParcel_setDataPosition(parcel.get(), 0);
        std::string read;
        benchmark::DoNotOptimize(ndk::AParcel_readString(parcel.get(), &read));
    }
}
BENCHMARK(BM_ParcelStringRoundTrip)->Arg(8)->Arg(4096);

void BM_CrossProcessCall(benchmark::State& state) {
    ABinderProcess_startThreadPool();
    host::binder::declareInstance(binder_test::kAoInstance);
    binder_test::RunningService running = binder_test::startService();
    ndk::SpAIBinder binder(AServiceManager_checkService(binder_test::kAoInstance.c_str()));
    auto ao = binder_test::IAOService::fromBinder(binder);
    int32_t ret = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ao->init("3", &ret));
    }
    ao.reset();
    binder = ndk::SpAIBinder();
    host::binder::reset();
}
BENCHMARK(BM_CrossProcessCall);

}  // namespace

BENCHMARK_MAIN();
