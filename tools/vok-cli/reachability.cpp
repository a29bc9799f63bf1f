#include "reachability.h"

#include <VokClient.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>

#include <cstdint>
#include <string>
#include <utility>

namespace vok::cli {

namespace {

// A client group's service: the instance the library connects to and the result it gives when
// it cannot reach it. The instance names are the device's own.
struct Reached {
    const char* group;
    const char* instance;
    int32_t unreachable;
};

const Reached kServices[] = {
        {"ao", "vendor.zantu.hardware.aoservice.IAOService/default", kVokAoUnreachable},
        {"druvo", "vendor.zantu.hardware.camera.druvo.IDRUVOService/default", kVokDruvoRefused},
        {"motion", "vendor.zantu.hardware.motion.IMotion/default", kVokMotionUnreachable},
        {"face",
         "vendor.zantu.hardware.biometrics.kvfacerecognize.IBiometricsFaceRecognize/default",
         kVokFaceUnreachable},
};

// Asked of the service manager after the call: the library itself says nothing but its code.
void noteIfMissing(shell::Console& out, const Reached& service) {
    const std::string prefix = std::string(service.group) + ": " + service.instance;
    if (!AServiceManager_isDeclared(service.instance)) {
        out.note(prefix +
                 " is not declared in the device's manifest, so the library does not look for it");
        return;
    }
    ndk::SpAIBinder binder(AServiceManager_checkService(service.instance));
    if (binder.get() == nullptr) {
        out.note(prefix +
                 " is declared but not found: it is not running, and the library's look-ups "
                 "start no lazy service");
    }
}

}  // namespace

void explainUnreachable(std::vector<shell::Group>& groups) {
    for (shell::Group& group : groups) {
        for (const Reached& service : kServices) {
            if (group.name != service.group) continue;
            for (shell::Command& command : group.commands) {
                command.run = [run = std::move(command.run), &service](shell::Context& c,
                                                                       shell::Args& a) {
                    bool answered = false;
                    bool unreachable = false;
                    auto outer = std::exchange(c.answered, [&](int32_t value) {
                        answered = true;
                        unreachable = value == service.unreachable;
                    });
                    run(c, a);
                    c.answered = std::move(outer);
                    // A command without a result code (druvo capabilities) is asked after too.
                    if (a.ok() && (unreachable || !answered)) noteIfMissing(c.out, service);
                };
            }
        }
    }
}

}  // namespace vok::cli
