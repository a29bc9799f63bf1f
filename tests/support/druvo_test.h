// The camera always-on tests' fixture, and the names their expectations use for the druvo tag's
// lines.
#pragma once

#include <string>
#include <utility>

#include "client_test.h"
#include "lines.h"

namespace vok::test::druvo {

using DruvoTest = OneClientTest<Service::Druvo>;

// "I/vok_zantu-druvo: TEXT" as timeline() shows it, W and E likewise; the wrapper's death line,
// whatever its address; the 60 lines and pauses of a look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kDruvoTag};
inline constexpr TagLine warnLine{'W', kDruvoTag};
inline constexpr TagLine errorLine{'E', kDruvoTag};
inline constexpr DeathLine diedLine{kDruvoTag, "druvo"};
inline constexpr LookupsGivingUp lookupsGivingUp{kDruvoTag, 60};

// The pieces of camera always-on timelines: the recovery's own lines, then the workers'.
inline constexpr RecoveryLines recovery{kDruvoTag, "druvo", "VokDruvoCmdRecover", 60};
// A new connection whose first look-up finds the service: the link, then the capabilities.
inline ExpectedLines connected() {
    return {infoLine("link to druvo aidl service 0"), "svc druvo getCapabilities()"};
}
// VokDruvoRegisterClientNoLock: its lines around body.
inline ExpectedLines registrationLines(Piece body) {
    return traced(infoLine, "VokDruvoRegisterClientNoLock", std::move(body));
}

}  // namespace vok::test::druvo
