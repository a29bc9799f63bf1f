#include "log_line.h"

#include <android/log.h>
#include <host/log_capture.h>

namespace bench {

namespace {

// A run with logging filtered out or not, and nothing left in the capture after it.
class LogLineFixture {
  public:
    LogLineFixture(Session& session, bool filtered) : session(session) {
        if (filtered) host::log::setMinimumPriority(ANDROID_LOG_SILENT);
    }
    ~LogLineFixture() {
        host::log::clearPrioritySettings();
        session.device().clearCapture();
    }

    // The capture keeps every line; emptied now and then, untimed.
    void trim(benchmark::State& state) {
        if ((lines++ & 4095) != 4095) return;
        state.PauseTiming();
        session.device().clearCapture();
        state.ResumeTiming();
    }

  private:
    Session& session;
    size_t lines = 0;
};

void BM_LogLine(benchmark::State& state, Session* session) {
    LogLineFixture fixture(*session, state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
                __android_log_print(ANDROID_LOG_INFO, "vok_zantu-ao", "%s +", "VokAoInit"));
        fixture.trim(state);
    }
}

}  // namespace

void registerLogLine(Session& session) {
    benchmark::RegisterBenchmark("LogLine", BM_LogLine, &session)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
}

}  // namespace bench
