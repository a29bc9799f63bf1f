// The motion tests' fixture, and the names their expectations use for the motion tag's lines.
#pragma once

#include "client_test.h"
#include "lines.h"

namespace vok::test::motion {

using MotionTest = OneClientTest<Service::Motion>;

// "I/vok_zantu-motion: TEXT" and "E/vok_zantu-motion: TEXT"; the wrapper's death line, whatever
// its address.
inline constexpr TagLine I{'I', kMotionTag};
inline constexpr TagLine E{'E', kMotionTag};
inline constexpr DeathLine diedLine{kMotionTag, "motion"};

}  // namespace vok::test::motion
