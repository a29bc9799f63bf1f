// The motion tests' fixture: the simulated device plus the library loaded afresh for each test,
// with the four motion entry points.
#pragma once

#include <VokClient.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "client_library.h"

namespace vok::test {

inline constexpr char kMotionTag[] = "vok_zantu-motion";

// "I/vok_zantu-motion: TEXT" and "E/vok_zantu-motion: TEXT".
std::string I(const std::string& text);
std::string E(const std::string& text);
// The wrapper's death line, whatever its address.
::testing::Matcher<std::string> diedLine();

struct MotionEntryPoints {
    decltype(&VokMotionRegisterCallback) registerCallback = nullptr;
    decltype(&VokMotionStartMotionReco) start = nullptr;
    decltype(&VokMotionStopMotionReco) stop = nullptr;
    decltype(&VokMotionSendInfo) sendInfo = nullptr;
};

class MotionTest : public ClientTest {
  protected:
    void SetUp() override;

    // The motion tag's lines, service calls, pauses and callables in order.
    std::vector<std::string> motionTimeline() const { return timelineOf(kMotionTag); }

    // A callable that records its calls on the device as "cb NAME MOTIONTYPE [DATA]".
    MotionEventCallback recorder(const std::string& name);

    // The library connected to the running service and the capture cleared.
    void connect();

    MotionEntryPoints& motion() { return mMotion; }

  private:
    MotionEntryPoints mMotion;
};

}  // namespace vok::test
