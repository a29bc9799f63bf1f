// The camera always-on tests' fixture, and the names their expectations use for the druvo tag's
// lines.
#pragma once

#include <string>
#include <vector>

#include "client_test.h"
#include "lines.h"

namespace vok::test::druvo {

using host::device::LogLine;
using host::device::Service;

inline constexpr char kTag[] = "vok_zantu-druvo";
inline constexpr char kInstance[] = "vendor.zantu.hardware.camera.druvo.IDRUVOService/default";

class DruvoTest : public ClientTest {
  protected:
    // The druvo tag's lines, the service calls, callables and pauses in order.
    std::vector<std::string> druvoTimeline() const { return timelineOf(kTag); }
    DruvoClientCallback recorder(const std::string& name) { return druvoRecorder(name); }

    // The library connected to the running service and the capture cleared.
    void connect() {
        ASSERT_EQ(druvo().sendCommonData(0, 0), 0);
        device().clearCapture();
    }
};

// "I/vok_zantu-druvo: TEXT" as timeline() shows it, W and E likewise; the wrapper's death line,
// whatever its address; the 60 lines and pauses of a look-up that never finds the service.
inline constexpr TagLine infoLine{'I', kTag};
inline constexpr TagLine warnLine{'W', kTag};
inline constexpr TagLine errorLine{'E', kTag};
inline constexpr DeathLine diedLine{kTag, "druvo"};
inline constexpr LookupsGivingUp lookupsGivingUp{kTag, 60};

}  // namespace vok::test::druvo
