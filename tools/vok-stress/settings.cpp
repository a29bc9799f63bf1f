/*
 * Reads the command line as pairs of option and value, writing each accepted value straight into
 * the caller's Settings. The two parsers accept a text only if it is a number to its last
 * character; range checks sit beside the option they belong to.
 */
#include "settings.h"

#include <cerrno>
#include <cstdlib>
#include <string>

const char kUsage[] =
        "usage: vok-stress [--threads N] [--calls N] [--deaths N] [--seed S] [--duration SECS]\n"
        "                  [--time-scale X] [--checkpoint-every N] [--watchdog SECS]\n"
        "  --calls is per caller thread; --duration 0 (default) bounds the run by counts only\n";

namespace {

bool parseNumber(const char* text, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8.
    unsigned long long value = std::strtoull(text, &end, 0);
    // strtoull would accept -1 and wrap it to the largest value, hence the look at the first
    // character.
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-') return false;
    *out = value;
    return true;
}

bool parseReal(const char* text, double* out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (end == text || *end != '\0' || !(value >= 0)) return false;
    *out = value;
    return true;
}

}  // namespace

bool parseSettings(int argc, char** argv, Settings* s) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        uint64_t n = 0;
        if (arg == "--threads" && parseNumber(value, &n) && n >= 1 && n <= 256) {
            s->threads = static_cast<unsigned>(n);
        } else if (arg == "--calls" && parseNumber(value, &n)) {
            s->calls = n;
        } else if (arg == "--deaths" && parseNumber(value, &n)) {
            s->deaths = n;
        } else if (arg == "--seed" && parseNumber(value, &n)) {
            s->seed = n;
        } else if (arg == "--checkpoint-every" && parseNumber(value, &n) && n >= 1) {
            // Zero must not get through: the fault thread takes a remainder by this value.
            s->checkpointEvery = n;
        } else if (arg == "--duration" && parseReal(value, &s->duration)) {
        } else if (arg == "--time-scale" && parseReal(value, &s->timeScale)) {
        } else if (arg == "--watchdog" && parseReal(value, &s->watchdog) && s->watchdog > 0) {
        } else {
            return false;
        }
    }
    return true;
}
