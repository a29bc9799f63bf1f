// vok-stress's command line.
#pragma once

#include <cstdint>

struct Settings {
    unsigned threads = 8;
    uint64_t calls = 2000;  // per caller thread
    uint64_t deaths = 100;
    uint64_t seed = 1;
    double duration = 0;  // seconds; 0 bounds the run by counts only
    // 500 ms look-up pauses become 50 us: a death costs milliseconds, not seconds.
    double timeScale = 1e-4;
    uint64_t checkpointEvery = 25;
    double watchdog = 60;
};

extern const char kUsage[];

// False, with *settings partly set, for an unknown option or a bad value.
bool parseSettings(int argc, char** argv, Settings* settings);
