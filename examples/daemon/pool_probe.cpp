// pool_probe: what the size of the binder thread pool does to a gesture while recoveries wait in
// their look-ups, measured with the daemon on the simulated device.
//
//   pool_probe [--scale X]                  one process per pool size (1, 2, 4 threads): a table
//   pool_probe --threads N [--scale X]      one row
//
// The library's half-second pauses last X times as long (default 0.1), and the delays are given
// scaled back, in device seconds. A motion gesture is reported while nothing waits, during the
// first look-up pause of an AO recovery, and during that of an AO and a camera always-on
// recovery at once (both services stay away past their look-ups: about 10 s and 30 s).
// Not a test: it measures in real time.
#include <VokClient.h>
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/pause.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "GestureDaemon.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using host::device::Device;
using host::device::Service;

// Whether the host process has at least threads binder threads: that many posted functions all
// run at once. The bound only matters when it has fewer.
bool poolHasThreads(uint32_t threads) {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t running = 0;
    uint32_t sawAll = 0;
    for (uint32_t i = 0; i < threads; ++i) {
        host::binder::postToProcess(host::binder::hostProcess(), [&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            changed.notify_all();
            if (changed.wait_for(lock, std::chrono::seconds(2),
                                 [&] { return running == threads; })) {
                ++sawAll;
            }
        });
    }
    host::binder::waitUntilIdle();
    return sawAll == threads;
}

// A pool of exactly threads threads. The daemon's own start counts them as a device does; a host
// whose maximum counts the first thread as well gets one more allowed.
bool startPool(uint32_t threads) {
    gesture::startBinderThreadPool(threads);
    if (poolHasThreads(threads)) return true;
    ABinderProcess_setThreadPoolMaxThreadCount(threads);
    return poolHasThreads(threads);
}

// When the daemon's next wake arrives.
class WakeClock {
  public:
    void onWake() {
        std::lock_guard<std::mutex> lock(mutex);
        lastArrival = Clock::now();
        ++wakeCount;
        changed.notify_all();
    }
    int wakes() {
        std::lock_guard<std::mutex> lock(mutex);
        return wakeCount;
    }
    // When wake number count (from 1) arrived; false if it did not.
    bool waitFor(int count, Clock::time_point* arrived) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::minutes(2), [&] { return wakeCount >= count; })) {
            return false;
        }
        *arrived = lastArrival;
        return true;
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point lastArrival;
    int wakeCount = 0;
};

struct Probe {
    Device& device;
    WakeClock& clock;
    const gesture::Config& config;
    double scale;

    // Reports a motion gesture at the first pause after the services in dying have died (with
    // their notifications delivered together), or at once when there are none; the delay until
    // it reached the daemon, in device seconds, or a negative number if it never did.
    double delay(const std::vector<Service>& dying) {
        const int count = clock.wakes() + 1;
        Clock::time_point sent;
        auto report = [&] {
            sent = Clock::now();
            device.motionEvent(config.motionType, {});
        };
        if (dying.empty()) {
            report();
        } else {
            host::pause::atPause(1, report);
            for (Service service : dying) device.kill(service, Device::Kill::Hold);
            device.release();
        }
        Clock::time_point arrived;
        const bool ok = clock.waitFor(count, &arrived);
        Device::waitIdle();
        for (Service service : dying) device.start(service);
        Device::waitIdle();
        if (!ok) return -1;
        return std::chrono::duration<double>(arrived - sent).count() / scale;
    }
};

int runOne(uint32_t threads, double scale) {
    if (!startPool(threads)) {
        std::fprintf(stderr, "pool_probe: no pool of %u threads\n", threads);
        return 1;
    }
    host::device::Options options;
    options.timeScale = scale;
    Device device(options);
    WakeClock clock;
    gesture::Config config;
    config.onWake = [&clock](const gesture::Wake&) { clock.onWake(); };
    gesture::Daemon daemon(config);
    if (daemon.start() != kVokOk) {
        std::fprintf(stderr, "pool_probe: the daemon did not start\n");
        return 1;
    }
    Probe probe{device, clock, config, scale};
    const double idle = probe.delay({});
    const double ao = probe.delay({Service::Ao});
    const double both = probe.delay({Service::Ao, Service::Druvo});
    daemon.stop();
    Device::waitIdle();
    std::printf("%7u %15.2f %15.2f %21.2f\n", threads, idle, ao, both);
    std::fflush(stdout);
    return idle < 0 || ao < 0 || both < 0 ? 1 : 0;
}

int runAll(double scale) {
    std::printf("gesture delay in device seconds, by binder threads (pauses at %g)\n", scale);
    std::printf("threads  nothing waits  AO recovery  AO + camera recoveries\n");
    std::fflush(stdout);
    const std::string scaleText = std::to_string(scale);
    int failed = 0;
    for (const char* threads : {"1", "2", "4"}) {
        // A pool never shrinks: each size gets a process of its own.
        std::vector<std::string> words = {"/proc/self/exe", "--threads", threads, "--scale",
                                          scaleText};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
            std::perror("pool_probe: posix_spawn");
            return 1;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t threads = 0;
    double scale = 0.1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::strtod(argv[++i], nullptr);
        } else {
            std::fprintf(stderr, "usage: pool_probe [--threads N] [--scale X]\n");
            return 2;
        }
    }
    if (scale <= 0) {
        std::fprintf(stderr, "pool_probe: --scale must be above 0\n");
        return 2;
    }
    return threads > 0 ? runOne(threads, scale) : runAll(scale);
}
