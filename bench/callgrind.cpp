/*
 * Counts the work of the paired calls under callgrind instead of timing them. A labelled run warms
 * its call up, zeroes the counters, switches collection off around the setup and undo steps, and
 * dumps before it drains the simulation. Without valgrind's header the function only says so and
 * returns 2, which main passes on as the exit status.
 */
#include "callgrind.h"

#include <android/log.h>
#include <host/log_capture.h>

#include <cstdio>
#include <string>

#include "paired.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VOK_HAVE_CALLGRIND 1
#endif

namespace bench {

#ifdef VOK_HAVE_CALLGRIND
// Each pair kCalls times with the capture on, and the library again with logging filtered out;
// a dump per run, named "raw NAME", "lib NAME", "quiet NAME".
int runCallgrind(Session& session) {
    constexpr int kCalls = 200;
    host::device::Device& device = session.device();
    auto run = [&device](const Pair& pair, bool library, const std::string& label) {
        for (int i = 0; i < 10; ++i) {
            (library ? pair.libBefore : pair.rawBefore)();
            (library ? pair.lib : pair.raw)();
            (library ? pair.libAfter : pair.rawAfter)();
        }
        // Work still in flight from the warm-up has to finish before the counters are zeroed, or
        // it would be counted with the measured calls.
        host::device::Device::waitIdle();
        device.clearCapture();
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < kCalls; ++i) {
            // Collection is on by default, so the four toggles turn it off for the setup, on for
            // the call, off for the undo and on again. An odd number would invert the next pass.
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.libBefore : pair.rawBefore)();
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.lib : pair.raw)();
            CALLGRIND_TOGGLE_COLLECT;
            (library ? pair.libAfter : pair.rawAfter)();
            CALLGRIND_TOGGLE_COLLECT;
        }
        CALLGRIND_DUMP_STATS_AT(label.c_str());
        host::device::Device::waitIdle();
        device.clearCapture();
    };
    printf("calls %d\n", kCalls);
    for (const Pair& pair : pairs(session)) {
        run(pair, false, std::string("raw ") + pair.name);
        run(pair, true, std::string("lib ") + pair.name);
        host::log::setMinimumPriority(ANDROID_LOG_SILENT);
        run(pair, true, std::string("quiet ") + pair.name);
        // Without this the next pair's raw and lib runs would be filtered as well.
        host::log::clearPrioritySettings();
    }
    return 0;
}
#else
int runCallgrind(Session& /*session*/) {
    fprintf(stderr, "built without valgrind/callgrind.h\n");
    return 2;
}
#endif

}  // namespace bench
