// vok-sim's view of the simulated device: every event it captures becomes a line on the console,
// from any thread, in the order it happens.
#pragma once

#include <host/device.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "console.h"

namespace vok::sim {

class Output : public host::device::Observer {
  public:
    enum class Format { Brief, Threadtime };
    // timeScale: the device's, for the notes on how long the library's look-ups will take.
    Output(shell::Console& console, Format format, double timeScale)
        : console(console), format(format), timeScale(timeScale) {}

    // How many lines the device has printed: a command that printed none did nothing visible.
    uint64_t lines() const { return lineCount.load(std::memory_order_relaxed); }

    void onLog(const host::log::Entry& entry) override;
    void onServiceCall(const host::device::ServiceCall& call) override;
    void onCallable(const std::string& name, const std::string& args) override;
    void onTrace(const host::binder::TraceCall& call) override;

  private:
    void line(const std::string& text);
    void noteLookups(const host::log::Entry& entry);

    shell::Console& console;
    const Format format;
    const double timeScale;
    std::atomic<uint64_t> lineCount{0};
    // The tag of the client whose failed look-ups are being logged; the observer's calls are
    // serialised, so only they touch it.
    std::string lookingUp;
};

}  // namespace vok::sim
