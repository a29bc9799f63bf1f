// vok-sim's transcript: every event the device reports becomes a line on the console, from any
// thread, in the order it happens.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"

namespace vok::sim {

class Output {
  public:
    enum class Format { Brief, Threadtime };
    // timeScale: the device's, for the notes on how long the library's look-ups will take.
    Output(shell::Console& console, Format format, double timeScale)
        : console(console), format(format), timeScale(timeScale) {}

    // How many lines the device has printed: a command that printed none did nothing visible.
    uint64_t lines() const { return lineCount.load(std::memory_order_relaxed); }
    Format logFormat() const { return format; }

    // A log line, shown as the format has it; its tag and text are for the notes. The device
    // serialises these calls.
    void log(std::string_view tag, std::string_view text, const std::string& shown);
    // Any other line: a service's call, a callable, a platform call.
    void line(const std::string& text);

  private:
    void noteLookups(std::string_view tag, std::string_view text);

    shell::Console& console;
    const Format format;
    const double timeScale;
    std::atomic<uint64_t> lineCount{0};
    // The tag of the client whose failed look-ups are being logged; only log() touches it.
    std::string lookingUp;
};

}  // namespace vok::sim
