// The motion tests' fixture, and the names their expectations use for the motion tag's lines.
#pragma once

#include <string>
#include <vector>

#include "client_test.h"
#include "lines.h"

namespace vok::test::motion {

inline constexpr char kMotionTag[] = "vok_zantu-motion";

class MotionTest : public ClientTest {
  protected:
    // The motion tag's lines, service calls, pauses and callables in order.
    std::vector<std::string> motionTimeline() const { return timelineOf(kMotionTag); }
    MotionEventCallback recorder(const std::string& name) { return motionRecorder(name); }

    // The library connected to the running service and the capture cleared.
    void connect() {
        ASSERT_EQ(motion().sendInfo(0, {}), 0);
        device().clearCapture();
    }
};

// "I/vok_zantu-motion: TEXT" and "E/vok_zantu-motion: TEXT"; the wrapper's death line, whatever
// its address.
inline constexpr TagLine I{'I', kMotionTag};
inline constexpr TagLine E{'E', kMotionTag};
inline constexpr DeathLine diedLine{kMotionTag, "motion"};

}  // namespace vok::test::motion
