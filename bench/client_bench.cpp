// What the library costs over the call a caller would otherwise make on the generated proxy,
// against the simulated device with its capture installed, as the tests run it. One file per
// group: paired.cpp (Paired/NAME), recovery.cpp (Recovery/C/N/Q), connection.cpp (Connect/C),
// log_line.cpp (LogLine/F); table_reporter.cpp prints them as one table (--table), and
// callgrind.cpp runs the pairs for valgrind instead (--callgrind). --quick runs the pairs alone,
// briefly.
#include <android/binder_process.h>
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <host/device.h>
#include <host/log_capture.h>

#include <cstring>
#include <vector>

#include "callgrind.h"
#include "connection.h"
#include "log_line.h"
#include "paired.h"
#include "recovery.h"
#include "session.h"
#include "table_reporter.h"

int main(int argc, char** argv) {
    using host::device::Service;
    ABinderProcess_startThreadPool();
    host::device::Device device;
    bench::Session session(device);

    bool callgrind = false;
    bool table = false;
    bool quick = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--callgrind") == 0) {
            callgrind = true;
        } else if (strcmp(argv[i], "--table") == 0) {
            table = true;
        } else if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--quiet") == 0) {
            host::log::setMinimumPriority(ANDROID_LOG_SILENT);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (callgrind) return bench::runCallgrind(session);

    bench::registerPaired(session, quick);
    // The pairs alone, briefly: the figures a change to an entry point moves.
    if (!quick) {
        // The camera client last: its series with many records grows the host's binder pool to
        // its fifteen threads, after which later recoveries of any client take about twice as
        // long.
        for (Service service : {Service::Ao, Service::Motion, Service::Druvo}) {
            bench::registerRecoveries(session, service);
            bench::registerConnection(session, service);
        }
        bench::registerLogLine(session);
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
