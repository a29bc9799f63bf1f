// The AO tests' fixture, and the names their expectations use for the AO tag's lines.
#pragma once

#include <host/device_test.h>

#include <string>
#include <vector>

#include "client_test.h"
#include "lines.h"

namespace vok::test::ao {

using host::device::LogLine;
using host::device::Service;

inline constexpr char kTag[] = "vok_zantu-ao";
inline constexpr char kInstance[] = "vendor.zantu.hardware.aoservice.IAOService/default";

class AoTest : public ClientTest {
  protected:
    // Log lines of the AO tag.
    std::vector<LogLine> aoLog() const { return logLines(kTag); }
    // The AO tag's lines, service calls and pauses in order, as timeline() shows them.
    std::vector<std::string> aoTimeline() const { return timelineOf(kTag); }
    AoListenerCallback recorder(const std::string& name) { return aoRecorder(name); }

    // The library connected to the running service and the capture cleared.
    void connect() {
        ASSERT_EQ(ao().runCommand("connect", ""), 0);
        device().clearCapture();
    }
};

// "I/vok_zantu-ao: TEXT" and "E/vok_zantu-ao: TEXT" as timeline() shows them, I and E the same as
// log lines; the wrapper's death line, whatever its address; the 20 lines and pauses of a
// look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kTag};
inline constexpr TagLine errorLine{'E', kTag};
inline constexpr TagLogLine I{ANDROID_LOG_INFO, kTag};
inline constexpr TagLogLine E{ANDROID_LOG_ERROR, kTag};
inline constexpr DeathLine diedLine{kTag, "ao"};
inline constexpr LookupsGivingUp lookupsGivingUp{kTag, 20};

// The traced platform calls, "NAME(ARGS) = RESULT", with pointers shown as W and death
// recipients numbered from R1 in the order they appear.
inline std::vector<std::string> platformCalls(const host::device::Device& device) {
    return tracedCalls(device, Results::Shown, Recipients::Renumbered);
}

}  // namespace vok::test::ao
