// The lines the client tests expect, as the device's timeline() shows them, and the traced
// platform calls.
#pragma once

#include <android/log.h>
#include <gmock/gmock.h>
#include <host/device.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vok::test {

// "I/TAG: TEXT", "W/TAG: TEXT" and "E/TAG: TEXT".
std::string infoLine(const std::string& tag, const std::string& text);
std::string warnLine(const std::string& tag, const std::string& text);
std::string errorLine(const std::string& tag, const std::string& text);
// A wrapper's death line, "E/TAG: CLIENT Service [0x...] died !", whatever its address.
::testing::Matcher<std::string> diedLine(const std::string& tag, const std::string& client);

// The lines and pauses of look-ups that do not find the service, for a connection that makes
// `lookups` of them at most: the first `failed`, or all of them when it gives up.
std::vector<std::string> lookupsFailing(const std::string& tag, int lookups, int failed);
std::vector<std::string> lookupsGivingUp(const std::string& tag, int lookups = 20);

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts);

// One tag's names for a suite's expectations, called like functions: with
//   inline constexpr TagLine infoLine{'I', kTag};
// infoLine("TEXT") is "I/TAG: TEXT".
struct TagLine {
    char priority;
    const char* tag;
    std::string operator()(const std::string& text) const;
};
// The same line as logLines() gives it.
struct TagLogLine {
    android_LogPriority priority;
    const char* tag;
    host::device::LogLine operator()(const std::string& text) const;
};
// diedLine() and lookupsGivingUp() of one client.
struct DeathLine {
    const char* tag;
    const char* client;
    ::testing::Matcher<std::string> operator()() const { return diedLine(tag, client); }
};
struct LookupsGivingUp {
    const char* tag;
    int lookups;
    std::vector<std::string> operator()() const { return lookupsGivingUp(tag, lookups); }
};

// How tracedCalls shows the traced platform calls of the host process: always as
// "NAME(ARGS)" with pointers as W, with or without " = RESULT", and with the death recipients
// as traced or numbered from R1 in the order they appear.
enum class Results { Shown, Hidden };
enum class Recipients { AsTraced, Renumbered };
std::vector<std::string> tracedCalls(const host::device::Device& device, Results results,
                                     Recipients recipients);

}  // namespace vok::test
