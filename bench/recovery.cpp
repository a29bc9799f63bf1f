#include "recovery.h"

#include <VokClient.h>
#include <android/log.h>
#include <host/log_capture.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

namespace {

using host::device::Device;
using host::device::Service;

// Records of one client, and how to make and drop them.
struct RecoveryClient {
    const char* name;
    Service service;
    std::function<void(int)> add;   // records 0 .. n-1
    std::function<void(int)> drop;  // the same, forgotten again
    // A call that records nothing and connects the library if it is not connected, so that
    // every recovery starts with a death to deliver.
    std::function<void()> touch;
};

const RecoveryClient kClients[] = {
        {"ao", Service::Ao,
         [](int n) {
             for (int i = 0; i < n; ++i) VokAoRegisterPipelineWithParams(100 + i, "params");
         },
         [](int n) {
             for (int i = 0; i < n; ++i) VokAoUnregisterListener(100 + i, 0);
         },
         [] { VokAoInit("3"); }},
        {"motion", Service::Motion,
         [](int n) {
             for (int i = 0; i < n; ++i) VokMotionStartMotionReco(i);
         },
         [](int n) {
             for (int i = 0; i < n; ++i) VokMotionStopMotionReco(i);
         },
         [] { VokMotionSendInfo(0, {}); }},
        {"druvo", Service::Druvo,
         [](int n) {
             for (int i = 0; i < n; ++i) {
                 VokDruvoRegisterClient([](int32_t, std::vector<int32_t>, std::vector<int64_t>) {},
                                        static_cast<uint32_t>(100 + i));
             }
         },
         [](int n) {
             for (int i = 0; i < n; ++i) VokDruvoUnregisterClient(static_cast<uint32_t>(100 + i));
         },
         [] {
             std::vector<int32_t> caps;
             VokDruvoGetCapabilities(caps);
         }},
};

// A run of one size: fresh services, the client's records made (and logging filtered out when
// quiet) for the run and dropped after it.
class RecoveryFixture {
  public:
    RecoveryFixture(Session& session, const RecoveryClient& client, int records, bool quiet)
        : session(session), client(client), records(records) {
        session.freshServices();
        client.add(records);
        Device::waitIdle();
        session.device().clearCapture();
        if (quiet) host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    }
    ~RecoveryFixture() {
        host::log::clearPrioritySettings();
        session.raw().connect();
        client.drop(records);
        Device::waitIdle();
        session.device().clearCapture();
    }

    // The death is held back while the new instance starts, so that only its delivery and
    // the library's recovery are timed.
    Clock::duration recover() {
        Device& device = session.device();
        client.touch();
        device.kill(client.service, Device::Kill::Hold);
        device.start(client.service);
        // The new instance settled, so only the delivery and what the library does are timed.
        Device::waitIdle();
        Clock::time_point t0 = Clock::now();
        device.release();
        Clock::duration d = Clock::now() - t0;
        device.clearCapture();
        return d;
    }

  private:
    Session& session;
    const RecoveryClient& client;
    const int records;
};

void BM_Recovery(benchmark::State& state, Session* session, const RecoveryClient* client) {
    const int n = static_cast<int>(state.range(0));
    const bool quiet = state.range(1) != 0;
    RecoveryFixture fixture(*session, *client, n, quiet);
    IterationTimes times;
    for (auto _ : state) times.add(state, fixture.recover());
    state.counters["records"] = n;
    state.counters["median_us"] = times.medianMicros();
    state.counters["quiet"] = quiet ? 1 : 0;
}

}  // namespace

void registerRecoveries(Session& session, Service service) {
    for (const RecoveryClient& client : kClients) {
        if (client.service != service) continue;
        // Motion types run from 0 to 63, so at most 64 are recorded.
        std::vector<int> sizes{0, 1, 10, 100, 1000};
        if (client.service == Service::Motion) sizes = {0, 1, 10, 64};
        for (int quiet = 0; quiet < 2; ++quiet) {
            for (int n : sizes) {
                // A fixed count: each recovery also pays an untimed kill and start.
                int iterations = n <= 1 ? 200 : n <= 10 ? 100 : n <= 100 ? 30 : 10;
                // A captured camera recovery of N records writes N(N+1)/2 listing lines.
                if (client.service == Service::Druvo && quiet == 0 && n >= 1000) iterations = 3;
                benchmark::RegisterBenchmark((std::string("Recovery/") + client.name).c_str(),
                                             BM_Recovery, &session, &client)
                        ->Args({n, quiet})
                        ->Iterations(iterations)
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond)
                        ->Repetitions(5)
                        ->ReportAggregatesOnly(true);
            }
        }
    }
}

}  // namespace bench
