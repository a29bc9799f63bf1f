// The camera always-on tests' fixture, and the names their expectations use for the druvo tag's
// lines.
#pragma once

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

}  // namespace vok::test::druvo
