// What the library costs over the call a caller would otherwise make on the generated proxy,
// against the simulated device with its capture installed, as the tests run it.
//
//   Paired/NAME       the entry point and the equivalent raw proxy call alternate in one loop,
//                     each timed on its own; ratio = library / raw, so machine noise cancels.
//   Recovery/C/N/Q    a death with N records: the death is delivered to the library, which
//                     reconnects to the new instance and registers the records again; Q = 1
//                     with logging filtered out.
//   Connect/C         a new wrapper connecting to the running instance.
//   LogLine/...       one __android_log_print line by itself.
//
// With --callgrind the program instead runs each pair a fixed number of times between
// callgrind's client requests; scripts/bench --callgrind turns the dumps into a table.
#include <AidlAoHalWrapper.h>
#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/aoservice/BnAOServiceListener.h>
#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/IBiometricsFaceRecognize.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/BnDRUVOServiceCallBack.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/BnMotionCallback.h>
#include <aidl/vendor/zantu/hardware/motion/IMotion.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <host/device.h>
#include <host/log_capture.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VOK_HAVE_CALLGRIND 1
#endif

namespace {

namespace ao = aidl::vendor::zantu::hardware::aoservice;
namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;
namespace motion = aidl::vendor::zantu::hardware::motion;
namespace face = aidl::vendor::zantu::hardware::biometrics::kvfacerecognize;
using host::device::Device;
using host::device::Service;
using Clock = std::chrono::steady_clock;

host::device::Device* gDevice = nullptr;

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

template <typename I>
std::shared_ptr<I> lookUp(Service service) {
    ndk::SpAIBinder binder(
            AServiceManager_checkService(host::device::instanceName(service).c_str()));
    return I::fromBinder(binder);
}

// The raw side's proxies, looked up once, as a caller holding its own connection would.
struct Proxies {
    std::shared_ptr<ao::IAOService> ao;
    std::shared_ptr<druvo::IDRUVOService> druvo;
    std::shared_ptr<motion::IMotion> motion;

    void connect() {
        ao = lookUp<ao::IAOService>(Service::Ao);
        druvo = lookUp<druvo::IDRUVOService>(Service::Druvo);
        motion = lookUp<motion::IMotion>(Service::Motion);
    }
};
Proxies gRaw;

// One entry point and its raw equivalent. before and after run untimed around each timed call,
// so that a registration is undone and the services' state stays the same size.
struct Pair {
    const char* name;
    std::function<void()> lib;
    std::function<void()> raw;
    std::function<void()> libBefore;
    std::function<void()> libAfter;
    std::function<void()> rawBefore;
    std::function<void()> rawAfter;
};

int32_t gSink = 0;

std::vector<Pair> pairs() {
    static const std::vector<int32_t> kInfo{1, 2, 3, 4};
    static const std::vector<uint8_t> kBytes{1, 2, 3, 4, 5, 6, 7, 8};
    // Handles of the raw druvo registrations, undone after each call.
    static druvo::DRUVOClientHandleType handle;
    auto noop = [] {};
    std::vector<Pair> out;
    out.push_back({"VokAoInit", [] { gSink += VokAoInit("3"); }, [] { gRaw.ao->init("3", &gSink); },
                   noop, noop, noop, noop});
    out.push_back(
            {"VokAoRegisterListener",
             [] { gSink += VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 5, 1, 2); },
             [] {
                 gRaw.ao->registerListener(ndk::SharedRefBase::make<AoListener>(), 6, 1, 2, &gSink);
             },
             noop, [] { VokAoUnregisterListener(5, 1); }, noop,
             [] { gRaw.ao->unregisterListener(6, 1, &gSink); }});
    out.push_back(
            {"VokAoUnregisterListener", [] { gSink += VokAoUnregisterListener(5, 1); },
             [] { gRaw.ao->unregisterListener(6, 1, &gSink); },
             [] { VokAoRegisterListener([](int32_t, uint32_t, std::string) {}, 5, 1, 2); }, noop,
             [] {
                 gRaw.ao->registerListener(ndk::SharedRefBase::make<AoListener>(), 6, 1, 2, &gSink);
             },
             noop});
    out.push_back({"VokAoRegisterPipelineWithParams",
                   [] { gSink += VokAoRegisterPipelineWithParams(7, "pipeline params"); },
                   [] { gRaw.ao->registerPipelineWithParams(8, "pipeline params", &gSink); }, noop,
                   noop, noop, noop});
    out.push_back({"VokAoRunCommandWithParams",
                   [] { gSink += VokAoRunCommandWithParams("command", "params"); },
                   [] { gRaw.ao->runCommandWithParams("command", "params", &gSink); }, noop, noop,
                   noop, noop});
    out.push_back({"VokDruvoGetCapabilities",
                   [] {
                       std::vector<int32_t> caps;
                       VokDruvoGetCapabilities(caps);
                       gSink += static_cast<int32_t>(caps.size());
                   },
                   [] {
                       std::vector<druvo::DRUVOCapability> caps;
                       gRaw.druvo->getCapabilities(&caps);
                       gSink += static_cast<int32_t>(caps.size());
                   },
                   noop, noop, noop, noop});
    out.push_back({"VokDruvoRegisterClient",
                   [] {
                       gSink += VokDruvoRegisterClient(
                               [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 1);
                   },
                   [] {
                       gRaw.druvo->registerClient(ndk::SharedRefBase::make<DruvoCallback>(), 2, "0",
                                                  &handle, &gSink);
                   },
                   noop, [] { VokDruvoUnregisterClient(1); }, noop,
                   [] { gRaw.druvo->unregisterClient(handle, &gSink); }});
    out.push_back({"VokDruvoUnregisterClient", [] { gSink += VokDruvoUnregisterClient(1); },
                   [] { gRaw.druvo->unregisterClient(handle, &gSink); },
                   [] {
                       VokDruvoRegisterClient(
                               [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {}, 1);
                   },
                   noop,
                   [] {
                       gRaw.druvo->registerClient(ndk::SharedRefBase::make<DruvoCallback>(), 2, "0",
                                                  &handle, &gSink);
                   },
                   noop});
    out.push_back({"VokSendCommonData", [] { gSink += VokSendCommonData(1, 2); },
                   [] { gRaw.druvo->sendCommonData(1, 2, &gSink); }, noop, noop, noop, noop});
    out.push_back({"VokMotionRegisterCallback",
                   [] { gSink += VokMotionRegisterCallback([](int32_t, std::vector<int32_t>) {}); },
                   [] {
                       gRaw.motion->registerCallback(ndk::SharedRefBase::make<MotionCallback>(),
                                                     &gSink);
                   },
                   noop, noop, noop, noop});
    out.push_back({"VokMotionStartMotionReco", [] { gSink += VokMotionStartMotionReco(3); },
                   [] { gRaw.motion->startMotionReco(3, -1, 0, &gSink); }, noop, noop, noop, noop});
    out.push_back({"VokMotionStopMotionReco", [] { gSink += VokMotionStopMotionReco(3); },
                   [] { gRaw.motion->stopMotionReco(3, &gSink); }, noop, noop, noop, noop});
    out.push_back({"VokMotionSendInfo", [] { gSink += VokMotionSendInfo(3, kInfo); },
                   [] { gRaw.motion->sendInfoToMotion(3, kInfo, &gSink); }, noop, noop, noop,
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

// The capture keeps every event; it is emptied now and then, outside the timed calls.
void trimCapture(size_t iteration) {
    if ((iteration & 255) == 255) gDevice->clearCapture();
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The median of the iterations' times, in µs: a stray slow iteration (a thread the host starts,
// a page the kernel maps) moves a mean of few iterations far more than the work measured.
double medianMicros(std::vector<double>& micros) {
    if (micros.empty()) return 0;
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    return micros[micros.size() / 2];
}

void BM_Paired(benchmark::State& state, const Pair* pair) {
    Clock::duration lib{}, raw{};
    size_t i = 0;
    auto timeLib = [&] {
        pair->libBefore();
        Clock::time_point t0 = Clock::now();
        pair->lib();
        Clock::duration d = Clock::now() - t0;
        pair->libAfter();
        lib += d;
        return d;
    };
    auto timeRaw = [&] {
        pair->rawBefore();
        Clock::time_point t0 = Clock::now();
        pair->raw();
        Clock::duration d = Clock::now() - t0;
        pair->rawAfter();
        raw += d;
    };
    for (auto _ : state) {
        // Each goes first every other time, so that neither always finds the service's thread
        // just woken by the other.
        Clock::duration d{};
        if ((i & 1) == 0) {
            d = timeLib();
            timeRaw();
        } else {
            timeRaw();
            d = timeLib();
        }
        state.SetIterationTime(seconds(d));
        trimCapture(i++);
    }
    Device::waitIdle();
    const double n = static_cast<double>(state.iterations());
    state.counters["lib_us"] = seconds(lib) * 1e6 / n;
    state.counters["raw_us"] = seconds(raw) * 1e6 / n;
    state.counters["ratio"] = seconds(lib) / seconds(raw);
}

// Records of one client, and how to make and drop them.
struct RecoveryClient {
    const char* name;
    Service service;
    std::function<void(int)> add;   // records 0 .. n-1
    std::function<void(int)> drop;  // the same, forgotten again
    // A call that records nothing and connects the library if it is not connected, so that
    // every recovery starts with a death to deliver.
    std::function<void()> touch;
    // Whether a recovery with nothing recorded still reconnects; one that does not pays the
    // connection only with records, so it belongs to the fixed part of those.
    bool connectsWhenEmpty;
    // The library connecting to the running instance as its recoveries do. The camera and
    // motion clients are asked for what connects and is then refused without a call; the AO
    // client has no such entry point, so a new wrapper connects. Returns what is to be
    // destroyed untimed.
    std::function<std::shared_ptr<void>()> connect;
};

void ignoreDeath() {}

template <typename Wrapper>
std::shared_ptr<void> connectWrapper() {
    auto wrapper = std::make_shared<Wrapper>();
    if (!wrapper->Connect(ignoreDeath)) fprintf(stderr, "connection failed\n");
    return wrapper;
}

// Fresh instances before the first recovery: the paired runs leave services holding what they
// were sent (the motion service keeps every callback), and every kill walks the proxies of
// every living process. The druvo records also need client types the library knows: the
// service reports them, and the library learns them when it connects again.
void freshServices() {
    static bool fresh = false;
    if (fresh) return;
    fresh = true;
    std::vector<int32_t> types{1, 2, 3};
    for (int32_t i = 0; i < 1000; ++i) types.push_back(100 + i);
    gDevice->setDruvoCapabilities(types);
    for (Service service : {Service::Ao, Service::Druvo, Service::Motion}) {
        gDevice->restart(service);
    }
    gRaw.connect();
    // What the paired runs left recorded: a pipeline parameter and a motion callable.
    VokAoUnregisterListener(7, 0);
    VokMotionRegisterCallback(MotionEventCallback());
    Device::waitIdle();
    gDevice->clearCapture();
}

// The camera client last: its series with many records grows the host's binder pool to its
// fifteen threads, after which later recoveries of any client take about twice as long.
std::vector<RecoveryClient> recoveryClients() {
    return {
            {"ao", Service::Ao,
             [](int n) {
                 for (int i = 0; i < n; ++i) VokAoRegisterPipelineWithParams(100 + i, "params");
             },
             [](int n) {
                 for (int i = 0; i < n; ++i) VokAoUnregisterListener(100 + i, 0);
             },
             [] { VokAoInit("3"); }, true, connectWrapper<AidlAoHalWrapper>},
            {"motion", Service::Motion,
             [](int n) {
                 for (int i = 0; i < n; ++i) VokMotionStartMotionReco(i);
             },
             [](int n) {
                 for (int i = 0; i < n; ++i) VokMotionStopMotionReco(i);
             },
             [] { VokMotionSendInfo(0, {}); }, false,
             []() -> std::shared_ptr<void> {
                 // Connects, then refuses the type.
                 VokMotionStartMotionReco(-1);
                 return nullptr;
             }},
            {"druvo", Service::Druvo,
             [](int n) {
                 for (int i = 0; i < n; ++i) {
                     VokDruvoRegisterClient(
                             [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {},
                             static_cast<uint32_t>(100 + i));
                 }
             },
             [](int n) {
                 for (int i = 0; i < n; ++i)
                     VokDruvoUnregisterClient(static_cast<uint32_t>(100 + i));
             },
             [] {
                 std::vector<int32_t> caps;
                 VokDruvoGetCapabilities(caps);
             },
             false,
             []() -> std::shared_ptr<void> {
                 // Connects, learns the service's capabilities, then refuses the type.
                 VokDruvoRegisterClient(DruvoClientCallback(), 0x7fffffff);
                 return nullptr;
             }},
    };
}

// The death is held back while the new instance starts, so that only its delivery and the
// library's recovery are timed.
void BM_Recovery(benchmark::State& state, const RecoveryClient* client) {
    const int n = static_cast<int>(state.range(0));
    const bool quiet = state.range(1) != 0;
    freshServices();
    client->add(n);
    Device::waitIdle();
    gDevice->clearCapture();
    if (quiet) host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    std::vector<double> micros;
    for (auto _ : state) {
        client->touch();
        gDevice->kill(client->service, Device::Kill::Hold);
        gDevice->start(client->service);
        // The new instance settled, so only the delivery and what the library does are timed.
        Device::waitIdle();
        Clock::time_point t0 = Clock::now();
        gDevice->release();
        Clock::time_point t1 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        micros.push_back(seconds(t1 - t0) * 1e6);
        gDevice->clearCapture();
    }
    host::log::clearPrioritySettings();
    gRaw.connect();
    client->drop(n);
    Device::waitIdle();
    gDevice->clearCapture();
    state.counters["records"] = n;
    state.counters["median_us"] = medianMicros(micros);
    state.counters["quiet"] = quiet ? 1 : 0;
    state.counters["connects_when_empty"] = client->connectsWhenEmpty ? 1 : 0;
}

// Each time a new instance, to which nobody in the process holds a proxy yet (the library's
// recovery finds it gone and gives up), so the interface check is made as a recovery makes it.
// The destruction, which unlinks the death notification, is not timed.
void BM_Connect(benchmark::State& state, const RecoveryClient* client) {
    freshServices();
    gRaw = Proxies();
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        gDevice->kill(client->service);
        gDevice->start(client->service);
        Device::waitIdle();
        gDevice->clearCapture();
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        std::shared_ptr<void> wrapper = client->connect();
        Clock::time_point t1 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        micros.push_back(seconds(t1 - t0) * 1e6);
        wrapper.reset();
        Device::waitIdle();
    }
    gRaw.connect();
    gDevice->clearCapture();
    state.counters["median_us"] = medianMicros(micros);
}

void BM_LogLine(benchmark::State& state) {
    const bool filtered = state.range(0) != 0;
    if (filtered) host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
                __android_log_print(ANDROID_LOG_INFO, "vok_zantu-ao", "%s +", "VokAoInit"));
        if ((i++ & 4095) == 4095) {
            state.PauseTiming();
            gDevice->clearCapture();
            state.ResumeTiming();
        }
    }
    host::log::clearPrioritySettings();
    gDevice->clearCapture();
}

// The median row of every benchmark, printed as one table at the end.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Row row;
            row.time_us =
                    run.GetAdjustedRealTime() * (run.time_unit == benchmark::kNanosecond    ? 1e-3
                                                 : run.time_unit == benchmark::kMicrosecond ? 1.0
                                                                                            : 1e3);
            for (const auto& [key, counter] : run.counters) row.counters[key] = counter.value;
            mRows.emplace_back(name, row);
        }
    }
    void Finalize() override {
        printTable();
        ConsoleReporter::Finalize();
    }

  private:
    struct Row {
        double time_us = 0;
        std::map<std::string, double> counters;
    };

    void printTable() {
        FILE* out = stdout;
        fprintf(out, "\n%-34s %10s %10s %8s\n", "entry point", "lib us", "raw us", "ratio");
        for (const auto& [name, row] : mRows) {
            if (name.rfind("Paired/", 0) != 0) continue;
            fprintf(out, "%-34s %10.2f %10.2f %8.3f\n", name.c_str() + 7, row.counters.at("lib_us"),
                    row.counters.at("raw_us"), row.counters.at("ratio"));
        }
        // By client: total us by records, captured and with logging filtered out.
        std::map<std::string, std::map<int, double>> totals[2];
        std::map<std::string, double> connects;
        std::map<std::string, bool> emptyConnects;
        std::vector<std::string> clients;
        for (const auto& [name, row] : mRows) {
            if (name.rfind("Connect/", 0) == 0)
                connects[name.substr(8)] = row.counters.at("median_us");
            if (name.rfind("Recovery/", 0) != 0) continue;
            std::string client = name.substr(9, name.find('/', 9) - 9);
            if (std::find(clients.begin(), clients.end(), client) == clients.end()) {
                clients.push_back(client);
            }
            const int n = static_cast<int>(row.counters.at("records"));
            totals[row.counters.at("quiet") != 0 ? 1 : 0][client][n] = row.counters.at("median_us");
            emptyConnects[client] = row.counters.at("connects_when_empty") != 0;
        }
        fprintf(out, "\n%-8s %7s %11s %9s %9s %11s %9s %9s\n", "recovery", "records", "total us",
                "per rec", "slope", "quiet us", "per rec", "slope");
        for (const std::string& client : clients) {
            // The death, and the reconnection wherever it does not come with the records.
            double fixed[2];
            for (int q = 0; q < 2; ++q) {
                fixed[q] = totals[q][client][0] + (emptyConnects[client] ? 0 : connects[client]);
            }
            int previous = -1;
            for (const auto& [n, total] : totals[0][client]) {
                const double quiet = totals[1][client][n];
                if (n == 0) {
                    fprintf(out, "%-8s %7d %11.1f %9s %9s %11.1f %9s %9s\n", client.c_str(), n,
                            total, "-", "-", quiet, "-", "-");
                } else {
                    // From the size before: what one more record costs, with no fixed part.
                    const double span = n - previous;
                    fprintf(out, "%-8s %7d %11.1f %9.2f %9.2f %11.1f %9.2f %9.2f\n", client.c_str(),
                            n, total, (total - fixed[0]) / n,
                            (total - totals[0][client][previous]) / span, quiet,
                            (quiet - fixed[1]) / n, (quiet - totals[1][client][previous]) / span);
                }
                previous = n;
            }
        }
        fprintf(out, "\n%-34s %10s\n", "connection", "us");
        for (const auto& [client, us] : connects)
            fprintf(out, "%-34s %10.1f\n", client.c_str(), us);
        fprintf(out, "\n%-34s %10s\n", "log line", "us");
        for (const auto& [name, row] : mRows) {
            if (name.rfind("LogLine/", 0) != 0) continue;
            fprintf(out, "%-34s %10.3f\n",
                    name == "LogLine/0" ? "captured by the device" : "filtered out", row.time_us);
        }
        fflush(out);
    }

    std::vector<std::pair<std::string, Row>> mRows;
};

#ifdef VOK_HAVE_CALLGRIND
// Each pair kCalls times with the capture on, and the library again with logging filtered out;
// a dump per run, named "raw NAME", "lib NAME", "quiet NAME".
int runCallgrind() {
    constexpr int kCalls = 200;
    auto run = [](const Pair& pair, bool library, const std::string& label) {
        for (int i = 0; i < 10; ++i) {
            (library ? pair.libBefore : pair.rawBefore)();
            (library ? pair.lib : pair.raw)();
            (library ? pair.libAfter : pair.rawAfter)();
        }
        Device::waitIdle();
        gDevice->clearCapture();
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < kCalls; ++i) {
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.libBefore : pair.rawBefore)();
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.lib : pair.raw)();
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.libAfter : pair.rawAfter)();
            CALLGRIND_TOGGLE_COLLECT;
        }
        CALLGRIND_DUMP_STATS_AT(label.c_str());
        Device::waitIdle();
        gDevice->clearCapture();
    };
    printf("calls %d\n", kCalls);
    for (const Pair& pair : pairs()) {
        run(pair, false, std::string("raw ") + pair.name);
        run(pair, true, std::string("lib ") + pair.name);
        host::log::setMinimumPriority(ANDROID_LOG_SILENT);
        run(pair, true, std::string("quiet ") + pair.name);
        host::log::clearPrioritySettings();
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    ABinderProcess_startThreadPool();
    Device device;
    gDevice = &device;
    // Connected before anything is timed: a first call connects, the benchmarks measure calls.
    std::vector<int32_t> caps;
    VokAoInit("3");
    VokDruvoGetCapabilities(caps);
    VokMotionStopMotionReco(0);
    gRaw.connect();
    Device::waitIdle();
    device.clearCapture();

    bool callgrind = false;
    bool table = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--callgrind") == 0) {
            callgrind = true;
        } else if (strcmp(argv[i], "--table") == 0) {
            table = true;
        } else if (strcmp(argv[i], "--quiet") == 0) {
            host::log::setMinimumPriority(ANDROID_LOG_SILENT);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (callgrind) {
#ifdef VOK_HAVE_CALLGRIND
        return runCallgrind();
#else
        fprintf(stderr, "built without valgrind/callgrind.h\n");
        return 2;
#endif
    }

    static const std::vector<Pair> kPairs = pairs();
    for (const Pair& pair : kPairs) {
        benchmark::RegisterBenchmark((std::string("Paired/") + pair.name).c_str(), BM_Paired, &pair)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
    }
    static const std::vector<RecoveryClient> kRecovery = recoveryClients();
    for (const RecoveryClient& client : kRecovery) {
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
                                             BM_Recovery, &client)
                        ->Args({n, quiet})
                        ->Iterations(iterations)
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond)
                        ->Repetitions(5)
                        ->ReportAggregatesOnly(true);
            }
        }
        benchmark::RegisterBenchmark((std::string("Connect/") + client.name).c_str(), BM_Connect,
                                     &client)
                ->Iterations(200)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("LogLine", BM_LogLine)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (table) {
        TableReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    gDevice = nullptr;
    return 0;
}
