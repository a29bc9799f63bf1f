// The motion tests' fixture, and the names their expectations use for the motion tag's lines.
#pragma once

#include "client_test.h"
#include "lines.h"

namespace vok::test::motion {

using MotionTest = OneClientTest<Service::Motion>;

// "I/vok_zantu-motion: TEXT" and "E/vok_zantu-motion: TEXT"; the wrapper's death line, whatever
// its address; the 20 lines and pauses of a look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kMotionTag};
inline constexpr TagLine errorLine{'E', kMotionTag};
inline constexpr DeathLine diedLine{kMotionTag, "motion"};
inline constexpr LookupsGivingUp lookupsGivingUp{kMotionTag, 20};

// The pieces of motion timelines: the recovery's own lines, then the workers'.
inline constexpr RecoveryLines recovery{kMotionTag, "motion", "VokMotionCmdRecover", 20};

}  // namespace vok::test::motion
