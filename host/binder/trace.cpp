// The trace of the host process's binder calls, and how it shows binders and strings.
#include <host/binder_control.h>
#include <host/text.h>

#include <mutex>
#include <string>

#include "internal.h"

namespace host::binder {

namespace internal {

// The descriptor is read from the node behind the binder, so a proxy and its object print alike; a
// node without a class prints as "binder", and null as "null".
std::string describe(const AIBinder* binder) {
    if (binder == nullptr) return "null";
    const AIBinder* node = nodeOf(binder);
    return node->clazz == nullptr ? "binder" : node->clazz->descriptor;
}

std::string quote(const std::string& s) {
    return host::text::quoteString(s);
}

}  // namespace internal

void setTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(world().traceMutex);
    world().tracing.store(static_cast<bool>(sink), std::memory_order_relaxed);
    world().traceSink = std::move(sink);
}

// Takes no lock, so the answer can be out of date; trace() tests the sink itself under traceMutex.
bool tracing() {
    return world().tracing.load(std::memory_order_relaxed);
}

void trace(const std::string& name, const std::string& args, const std::string& result) {
    if (!hostThread()) return;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.traceMutex);
    // The sink runs with traceMutex held, so it must not call setTraceSink, which locks the same
    // mutex.
    if (w.traceSink) w.traceSink(TraceCall{name, args, result});
}

}  // namespace host::binder
