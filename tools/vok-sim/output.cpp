#include "output.h"

#include <host/log_capture.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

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
void Output::noteLookups(const host::log::Entry& entry) {
    if (entry.text.substr(0, kLookupLine.size()) != kLookupLine) {
        if (entry.tag == lookingUp) lookingUp.clear();
        return;
    }
    if (entry.tag == lookingUp) return;
    lookingUp = std::string(entry.tag);
    int remaining = std::atoi(std::string(entry.text.substr(kLookupLine.size())).c_str());
    double seconds = (remaining + 1) * 0.5 * timeScale;
    if (seconds < 1) return;
    char text[200];
    std::snprintf(text, sizeof(text),
                  "%s: the service is not found; the library looks again up to %d times, half a "
                  "second apart: up to %.0f s at time scale %g",
                  lookingUp.c_str(), remaining, seconds, timeScale);
    console.note(text);
}

void Output::onLog(const host::log::Entry& entry) {
    noteLookups(entry);
    line(format == Format::Threadtime ? host::log::formatThreadtime(entry)
                                      : host::log::formatBrief(entry));
}

void Output::onServiceCall(const host::device::ServiceCall& call) {
    line(call.line());
}

void Output::onCallable(const std::string& name, const std::string& args) {
    line(host::device::formatCallable(name, args));
}

void Output::onTrace(const host::binder::TraceCall& call) {
    line(host::device::formatTrace(call));
}

}  // namespace vok::sim
