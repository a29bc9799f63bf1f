// vok-stress: caller threads drive every entry point while a fault thread kills the services in
// every way its site offers (the simulated device, or the service processes of Android 14's own
// binder); at checkpoints everything settles and each registration a caller was promised must
// reach its callable through the live service.
#include <cstdio>
#include <memory>

#include "settings.h"
#include "site.h"
#include "stress.h"

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, &settings)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::unique_ptr<Site> site = makeSite(settings);
    if (site == nullptr) return 1;
    int status = Stress(settings, *site).run();
    site->waitIdle();
    site.reset();
    return status;
}
