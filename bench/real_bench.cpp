// client_bench on Android 14's own binder: each entry point against the raw proxy call, between
// this process and the vok-service processes of the machine, over the kernel's binder driver
// (scripts/bench --real-binder), and one log line as the library writes it. --table prints them
// as one table; --quick runs the pairs alone, briefly; --quiet filters the library's lines out;
// --transactions counts the transactions each side sends per call instead.
#include <android/binder_process.h>
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <realbinder/log_watch.h>

#include <cstring>
#include <vector>

#include "paired.h"
#include "table_reporter.h"
#include "target.h"
#include "transactions.h"

namespace {

class RealTarget : public bench::Target {
  public:
    RealTarget() { bench::connectBoth(proxies); }
    bench::Proxies& raw() override { return proxies; }

  private:
    bench::Proxies proxies;
};

// LogLine/0: one line as an entry point writes it, kept by the logger hook; LogLine/1: the same
// line filtered out by the log's level.
void BM_LogLine(benchmark::State& state) {
    const bool filtered = state.range(0) != 0;
    const int32_t previous =
            __android_log_set_minimum_priority(filtered ? ANDROID_LOG_SILENT : ANDROID_LOG_VERBOSE);
    for (auto _ : state) {
        __android_log_print(ANDROID_LOG_INFO, "vok_zantu-ao", "%s +", "VokAoInitNoLock");
    }
    __android_log_set_minimum_priority(previous);
}

}  // namespace

int main(int argc, char** argv) {
    // Four binder threads, as the library asks of the process.
    ABinderProcess_setThreadPoolMaxThreadCount(3);
    ABinderProcess_startThreadPool();
    // The library's lines kept in this process, as the host's capture keeps them, rather than
    // written to standard error by liblog's default logger.
    vok::realbinder::LogWatch::instance();
    RealTarget target;

    bool table = false;
    bool transactions = false;
    bool quick = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--table") == 0) {
            table = true;
        } else if (strcmp(argv[i], "--transactions") == 0) {
            transactions = true;
        } else if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--quiet") == 0) {
            __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (transactions) return bench::countTransactions(target);

    bench::registerPaired(target, quick);
    if (!quick) {
        benchmark::RegisterBenchmark("LogLine", BM_LogLine)
                ->Arg(0)
                ->Arg(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (table) {
        bench::TableReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
