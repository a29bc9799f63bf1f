#include "connection.h"

#include <AidlAoHalWrapper.h>
#include <VokClient.h>

#include <cstdio>
#include <memory>
#include <string>

namespace bench {

namespace {

using host::device::Device;
using host::device::Service;

void ignoreDeath() {}

template <typename Wrapper>
std::shared_ptr<void> connectWrapper() {
    auto wrapper = std::make_shared<Wrapper>();
    if (!wrapper->Connect(ignoreDeath)) fprintf(stderr, "connection failed\n");
    return wrapper;
}

// The library connecting to the running instance as its recoveries do. The camera and motion
// clients are asked for what connects and is then refused without a call; the AO client has
// no such entry point, so a new wrapper connects. connect returns what is to be destroyed
// untimed.
//
// The camera client's refusal is an unregistration of a type it never registered, which looks
// in its registry only. A registration of an unsupported type would also scan the capability
// record, which keeps every list the service has reported, once per connection: after the
// recovery series that is millions of entries, and the scan, not the connection, would be
// timed.
struct Connection {
    const char* name;
    Service service;
    std::shared_ptr<void> (*connect)();
};

const Connection kConnections[] = {
        {"ao", Service::Ao, connectWrapper<AidlAoHalWrapper>},
        {"motion", Service::Motion,
         []() -> std::shared_ptr<void> {
             // Connects, then refuses the type.
             VokMotionStartMotionReco(-1);
             return nullptr;
         }},
        {"druvo", Service::Druvo,
         []() -> std::shared_ptr<void> {
             // Connects, learns the service's capabilities, then refuses the type.
             VokDruvoUnregisterClient(0x7fffffff);
             return nullptr;
         }},
};

// A run: fresh services, and no raw proxies, so that nobody in the process holds one to the
// instance the library connects to; they are looked up again after the run.
class ConnectionFixture {
  public:
    ConnectionFixture(Session& session, const Connection& connection)
        : session(session), connection(connection) {
        session.freshServices();
        session.raw() = Proxies();
    }
    ~ConnectionFixture() {
        session.raw().connect();
        session.device().clearCapture();
    }

    // A new instance each time (the library's recovery finds it gone and gives up), so the
    // interface check is made as a recovery makes it. The destruction, which unlinks the death
    // notification, is not timed.
    Clock::duration connect(benchmark::State& state) {
        Device& device = session.device();
        state.PauseTiming();
        device.kill(connection.service);
        device.start(connection.service);
        Device::waitIdle();
        device.clearCapture();
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        std::shared_ptr<void> wrapper = connection.connect();
        Clock::duration d = Clock::now() - t0;
        wrapper.reset();
        Device::waitIdle();
        return d;
    }

  private:
    Session& session;
    const Connection& connection;
};

void BM_Connect(benchmark::State& state, Session* session, const Connection* connection) {
    ConnectionFixture fixture(*session, *connection);
    IterationTimes times;
    for (auto _ : state) times.add(state, fixture.connect(state));
    state.counters["median_us"] = times.medianMicros();
}

}  // namespace

void registerConnection(Session& session, Service service) {
    for (const Connection& connection : kConnections) {
        if (connection.service != service) continue;
        benchmark::RegisterBenchmark((std::string("Connect/") + connection.name).c_str(),
                                     BM_Connect, &session, &connection)
                ->Iterations(200)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
}

}  // namespace bench
