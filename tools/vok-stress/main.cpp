// vok-stress: caller threads drive every entry point while a fault thread kills the services in
// every way the simulated device offers; at checkpoints everything settles and each registration
// a caller was promised must reach its callable through the live service.
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>

#include <cstdio>

#include "settings.h"
#include "stress.h"

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, &settings)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ABinderProcess_startThreadPool();
    host::device::Options options;
    options.timeScale = settings.timeScale;
    int status = 0;
    {
        host::device::Device device(options);
        Stress stress(settings, device);
        status = stress.run();
        host::device::Device::waitIdle();
    }
    host::binder::reset();
    return status;
}
