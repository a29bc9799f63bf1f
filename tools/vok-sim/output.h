// vok-sim's one output stream: every event line, from any thread, in the order it happens.
#pragma once

#include <host/device.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace vok::sim {

class Output : public host::device::Observer {
  public:
    enum class Format { Brief, Threadtime };
    explicit Output(Format format) : mFormat(format) {}

    // One line on standard output.
    void line(const std::string& text);
    // "! LINE: MESSAGE" on standard error, after everything printed so far.
    void error(size_t lineNumber, const std::string& message);
    // The prompt, without a newline.
    void prompt();

    void onLog(const host::log::Entry& entry) override;
    void onServiceCall(const host::device::ServiceCall& call) override;
    void onCallable(const std::string& name, const std::string& args) override;
    void onTrace(const host::binder::TraceCall& call) override;

  private:
    const Format mFormat;
    std::mutex mMutex;
};

}  // namespace vok::sim
