// client_bench on Android 14's own binder: each entry point against the raw proxy call, between
// this process and the vok-service processes of the machine, over the kernel's binder driver
// (scripts/bench --real-binder). --table prints the pairs as one table; --transactions counts
// the transactions each side sends per call instead.
#include <android/binder_process.h>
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
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--table") == 0) {
            table = true;
        } else if (strcmp(argv[i], "--transactions") == 0) {
            transactions = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (transactions) return bench::countTransactions(target);

    bench::registerPaired(target);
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
