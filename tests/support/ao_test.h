// The AO tests' fixture, and the names their expectations use for the AO tag's lines.
#pragma once

#include <string>
#include <vector>

#include "client_test.h"
#include "lines.h"

namespace vok::test::ao {

using AoTest = OneClientTest<Service::Ao>;

inline constexpr auto& kTag = kAoTag;
inline constexpr char kInstance[] = "vendor.zantu.hardware.aoservice.IAOService/default";

// "I/vok_zantu-ao: TEXT" and "E/vok_zantu-ao: TEXT" as timeline() shows them, E the same as a
// log line; the wrapper's death line, whatever its address; the 20 lines and pauses of a
// look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kTag};
inline constexpr TagLine errorLine{'E', kTag};
inline constexpr TagLogLine E{ANDROID_LOG_ERROR, kTag};
inline constexpr DeathLine diedLine{kTag, "ao"};
inline constexpr LookupsGivingUp lookupsGivingUp{kTag, 20};

// The traced platform calls, "NAME(ARGS) = RESULT", with pointers shown as W and death
// recipients numbered from R1 in the order they appear.
inline std::vector<std::string> platformCalls(const host::device::Device& device) {
    return tracedCalls(device, Results::Shown, Recipients::Renumbered);
}

}  // namespace vok::test::ao
