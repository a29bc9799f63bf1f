#include "output.h"

#include <host/log_capture.h>

namespace vok::sim {

void Output::line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Output::error(size_t lineNumber, const std::string& message) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::fflush(stdout);
    std::fprintf(stderr, "! %zu: %s\n", lineNumber, message.c_str());
    std::fflush(stderr);
}

void Output::prompt() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::fputs("vok> ", stdout);
    std::fflush(stdout);
}

void Output::onLog(const host::log::Entry& entry) {
    line(mFormat == Format::Threadtime ? host::log::formatThreadtime(entry)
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
