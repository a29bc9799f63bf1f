// Included before every C++ source of the platform: Android's libc++ reaches these headers
// through others that the sources include, libstdc++ does not.
#pragma once

#ifdef __cplusplus
#include <bitset>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>
#endif
