// The lines the client tests expect, as the device's timeline() shows them, and the traced
// platform calls.
#pragma once

#include <android/log.h>
#include <gmock/gmock.h>
#include <host/device.h>

#include <initializer_list>
#include <string>
#include <utility>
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

// A timeline as a test expects it, line by line: exact texts, and matchers where a line may vary
// (a death line's address).
using ExpectedLines = std::vector<::testing::Matcher<std::string>>;
// One piece of it: lines and matchers in braces, a list of texts (lookupsGivingUp()), or a
// piece built earlier.
class Piece {
  public:
    Piece(std::initializer_list<::testing::Matcher<std::string>> lines) : lines(lines) {}
    Piece(const std::vector<std::string>& texts) : lines(texts.begin(), texts.end()) {}
    Piece(ExpectedLines lines) : lines(std::move(lines)) {}

  private:
    friend ExpectedLines inOrder(std::initializer_list<Piece> pieces);
    ExpectedLines lines;
};
// The pieces one after the other.
ExpectedLines inOrder(std::initializer_list<Piece> pieces);

// One tag's names for a suite's expectations, called like functions: with
//   inline constexpr TagLine infoLine{'I', kTag};
// infoLine("TEXT") is "I/TAG: TEXT".
struct TagLine {
    char priority;
    const char* tag;
    std::string operator()(const std::string& text) const;
};
// The lines of one call of a traced operation of that tag: "NAME +", body, "NAME -".
ExpectedLines traced(const TagLine& info, const std::string& name, Piece body);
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

// A watched client's recovery as its timeline shows it: how a death starts it (the wrapper's
// death line, the client's, the recovery's entry), its last line, and the whole of one after a
// death that cannot reconnect, its first worker giving up after every look-up (without its
// exit line).
struct RecoveryLines {
    const char* tag;
    const char* client;  // "ao"
    const char* name;    // "VokAoCmdRecover"
    int lookups;
    ExpectedLines afterDeath() const;
    std::string end() const;
    ExpectedLines unreachableAfterDeath(const std::string& worker) const;
};

// How tracedCalls shows the traced platform calls of the host process: always as
// "NAME(ARGS)" with pointers as W, with or without " = RESULT", and with the death recipients
// as traced or numbered from R1 in the order they appear.
enum class Results { Shown, Hidden };
enum class Recipients { AsTraced, Renumbered };
std::vector<std::string> tracedCalls(const host::device::Device& device, Results results,
                                     Recipients recipients);

}  // namespace vok::test
