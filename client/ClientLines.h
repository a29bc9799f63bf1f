// The lines that the watched clients' shared path (WatchedClient.h) writes for each of them,
// under the client's tag. Fixed texts, kept side by side.
#pragma once

#include "LogTags.h"

namespace vok {

struct ClientLines {
    const char* tag;
    const char* unreachable;  // ERROR: a new wrapper could not connect
    const char* died;         // ERROR: the service's death starts a recovery
    const char* registered;   // INFO: the instance's registration starts one
    const char* refused;      // ERROR: the service manager refuses to tell of the registration
    const char* recover;      // the recovery's name in its "%s +" and "%s -" lines
};

inline constexpr ClientLines kAoLines{kAoLogTag,
                                      "ao getService failed !",
                                      "ao Service died, start recover !",
                                      "ao Service registered, start recover !",
                                      "ao registerForServiceNotifications failed !",
                                      "VokAoCmdRecover"};
inline constexpr ClientLines kDruvoLines{kDruvoLogTag,
                                         "druvo getService failed !",
                                         "druvo Service died, start recover !",
                                         "druvo Service registered, start recover !",
                                         "druvo registerForServiceNotifications failed !",
                                         "VokDruvoCmdRecover"};
inline constexpr ClientLines kMotionLines{kMotionLogTag,
                                          "motion getService failed !",
                                          "motion Service died, start recover !",
                                          "motion Service registered, start recover !",
                                          "motion registerForServiceNotifications failed !",
                                          "VokMotionCmdRecover"};

}  // namespace vok
