// The AO tests' fixture, and the names their expectations use for the AO tag's lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client_test.h"
#include "lines.h"

namespace vok::test::ao {

using AoTest = OneClientTest<Service::Ao>;

inline constexpr auto& kTag = kAoTag;
inline constexpr char kInstance[] = "vendor.zantu.hardware.aoservice.IAOService/default";

// "I/vok_zantu-ao: TEXT" and "E/vok_zantu-ao: TEXT" as timeline() shows them, the latter also as
// a log line; the wrapper's death line, whatever its address; the 20 lines and pauses of a
// look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kTag};
inline constexpr TagLine errorLine{'E', kTag};
inline constexpr TagLogLine errorLogLine{ANDROID_LOG_ERROR, kTag};
inline constexpr DeathLine diedLine{kTag, "ao"};
inline constexpr LookupsGivingUp lookupsGivingUp{kTag, 20};
// The first `count` of the 20 look-ups, each failing.
inline std::vector<std::string> lookupsFailing(int count) {
    return test::lookupsFailing(kTag, 20, count);
}

// The pieces of AO timelines: the recovery's own lines, then the workers'.
inline constexpr RecoveryLines recovery{kTag, "ao", "VokAoCmdRecover", 20};
// The link of a new connection whose first look-up finds the service.
inline std::string linked() {
    return infoLine("link to ao aidl service 0");
}
// VokAoInitNoLock sending parameter, after the lines of the connection it makes.
inline ExpectedLines initLines(const std::string& parameter, Piece connection = {}) {
    return traced(
            infoLine, "VokAoInitNoLock",
            inOrder({connection, {"svc ao init(" + host::device::formatString(parameter) + ")"}}));
}
// VokAoRegisterPipelineWithParamsNoLock accepted, with `size` records afterwards.
inline ExpectedLines pipelineLines(int32_t pipelineId, const std::string& parameter, int size) {
    return traced(infoLine, "VokAoRegisterPipelineWithParamsNoLock",
                  {"svc ao registerPipelineWithParams(" + std::to_string(pipelineId) + ", " +
                           host::device::formatString(parameter) + ")",
                   infoLine("remaining parameters size: " + std::to_string(size))});
}
// VokAoRegisterListenerNoLock accepted: the call with its arguments ("L1, 3, 1, 2"), then the
// records listed, each pipeline with its parameter.
inline ExpectedLines listenerLines(const std::string& args,
                                   const std::vector<std::pair<int, std::string>>& records) {
    ExpectedLines body = {"svc ao registerListener(" + args + ")",
                          infoLine("remaining parameters size: " + std::to_string(records.size()))};
    for (const auto& [pipelineId, parameter] : records) {
        body.push_back(infoLine("client remain pipelineId: " + std::to_string(pipelineId) +
                                ", parameter: " + parameter));
    }
    return traced(infoLine, "VokAoRegisterListenerNoLock", body);
}
// A worker that failed without reaching the service (it died): its ERROR line alone.
inline ExpectedLines failedLines(const std::string& worker, const std::string& error) {
    return traced(infoLine, worker, {errorLine(error)});
}

// The traced platform calls, "NAME(ARGS) = RESULT", with pointers shown as W and death
// recipients numbered from R1 in the order they appear.
inline std::vector<std::string> platformCalls(const host::device::Device& device) {
    return tracedCalls(device, Results::Shown, Recipients::Renumbered);
}

}  // namespace vok::test::ao
