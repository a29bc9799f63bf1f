// vok-gesture-daemon: started by init, registers with the services and serves their callbacks on
// its binder threads until it is told to stop (SIGTERM or SIGINT).
#include <VokClient.h>
#include <signal.h>

#include <cstdio>

#include "GestureDaemon.h"

int main() {
    // Blocked before any thread starts, so that every thread inherits the mask and sigwait()
    // below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Before the first call: callbacks, death notifications and the library's recoveries all
    // run on these threads.
    gesture::startBinderThreadPool();

    gesture::Daemon daemon;
    const int32_t started = daemon.start();
    if (started != kVokOk) {
        // Nothing to serve without the services; init starts the daemon again.
        std::fprintf(stderr, "vok-gesture-daemon: start failed with %d\n", started);
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    const int32_t stopped = daemon.stop();
    return stopped == kVokOk ? 0 : 1;
}
