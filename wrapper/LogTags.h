// The log tag of each client. The wrappers and listeners of a service write under its client's
// tag, so the tags live here, where every one of them can take its own.
#pragma once

inline constexpr char kAoLogTag[] = "vok_zantu-ao";
inline constexpr char kDruvoLogTag[] = "vok_zantu-druvo";
inline constexpr char kMotionLogTag[] = "vok_zantu-motion";
inline constexpr char kFaceIdLogTag[] = "vok_zantu-faceid";
