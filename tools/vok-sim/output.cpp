#include "output.h"

#include <cstdio>
#include <cstdlib>

namespace vok::sim {

namespace {

// What a client logs after each failed look-up, before its half-second pause.
constexpr std::string_view kLookupLine = "remain rery getService count: ";

}  // namespace

void Output::line(const std::string& text) {
    lineCount.fetch_add(1, std::memory_order_relaxed);
    console.line(text);
}

// A client that starts looking a service up keeps the prompt waiting while it pauses: said when
// the first pause begins, if the rest may take a second or more.
void Output::noteLookups(std::string_view tag, std::string_view text) {
    if (text.substr(0, kLookupLine.size()) != kLookupLine) {
        if (tag == lookingUp) lookingUp.clear();
        return;
    }
    if (tag == lookingUp) return;
    lookingUp = std::string(tag);
    int remaining = std::atoi(std::string(text.substr(kLookupLine.size())).c_str());
    double seconds = (remaining + 1) * 0.5 * timeScale;
    if (seconds < 1) return;
    char note[200];
    std::snprintf(note, sizeof(note),
                  "%s: the service is not found; the library looks again up to %d times, half a "
                  "second apart: up to %.0f s at time scale %g",
                  lookingUp.c_str(), remaining, seconds, timeScale);
    console.note(note);
}

void Output::log(std::string_view tag, std::string_view text, const std::string& shown) {
    noteLookups(tag, text);
    line(shown);
}

}  // namespace vok::sim
