/*
 * Builds the expected log lines and the fixture plumbing for tests of the AO client library.
 * AoLibrary resolves the entry points into function pointers, and AoTest owns one such load per
 * test, created in SetUp after the device and released in TearDown. What a test observes comes
 * from the device: aoTimeline filters its timeline, recorder writes callable invocations into it,
 * and platformCalls normalises its traces so that runs can be compared.
 */
#include "ao_library.h"

#include <android/log.h>

#include <map>
#include <regex>

namespace vok::test {

LogLine I(const std::string& text) {
    return host::device::info(kTag, text);
}

LogLine E(const std::string& text) {
    return host::device::error(kTag, text);
}

std::string infoLine(const std::string& text) {
    return std::string("I/") + kTag + ": " + text;
}

std::string errorLine(const std::string& text) {
    return std::string("E/") + kTag + ": " + text;
}

::testing::Matcher<std::string> diedLine() {
    // MatchesRegex must match the whole line, so the literal square brackets are escaped and only
    // the address varies.
    return ::testing::MatchesRegex(std::string("E/") + kTag +
                                   ": ao Service \\[0x[0-9a-f]+\\] died !");
}

AoLibrary::AoLibrary() {
    // After a failed load the pointers stay null; SetUp's assertion then stops the test before one
    // is called.
    if (!mLibrary.loaded()) return;
    mLibrary.resolve("VokAoInit", &init);
    mLibrary.resolve("VokAoRegisterListener", &registerListener);
    mLibrary.resolve("VokAoUnregisterListener", &unregisterListener);
    mLibrary.resolve("VokAoRegisterPipelineWithParams", &registerPipeline);
    mLibrary.resolve("VokAoRunCommandWithParams", &runCommand);
}

AoLibrary::~AoLibrary() {
    unload();
}

void AoLibrary::unload() {
    // Cleared before the library goes, so that no pointer into unloaded code remains.
    init = nullptr;
    registerListener = nullptr;
    unregisterListener = nullptr;
    registerPipeline = nullptr;
    runCommand = nullptr;
    mLibrary.unload();
}

void AoTest::SetUp() {
    DeviceTest::SetUp();
    mLibrary = std::make_unique<AoLibrary>();
    ASSERT_TRUE(mLibrary->loaded());
}

void AoTest::TearDown() {
    DeviceTest::TearDown();
    mLibrary.reset();
}

std::vector<std::string> AoTest::aoTimeline() const {
    std::vector<std::string> out;
    const std::string ours = std::string("/") + kTag + ": ";
    for (const std::string& line : timeline()) {
        // Comparing from index 1 skips the level letter, so both "I/" and "E/" lines of the tag
        // pass.
        if (line.compare(1, ours.size(), ours) == 0 || line.rfind("svc ", 0) == 0 ||
            line.rfind("pause ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

AoListenerCallback AoTest::recorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t errcode, uint32_t resultValue, std::string resultData) {
        target->recordCallable(name, std::to_string(errcode) + " " + std::to_string(resultValue) +
                                             " " + host::device::formatString(resultData));
    };
}

void AoTest::connect() {
    // A failed assertion returns from this helper only, leaving the capture uncleared.
    ASSERT_EQ(ao().runCommand("connect", ""), 0);
    device().clearCapture();
}

std::vector<std::string> platformCalls(const host::device::Device& device) {
    static const std::regex pointer("0x[0-9a-f]+");
    static const std::regex recipient("R[0-9]+");
    std::map<std::string, std::string> recipients;
    std::vector<std::string> out;
    for (const auto& t : device.traces()) {
        std::string line = t.name + "(" + t.args + ")";
        if (!t.result.empty()) line += " = " + t.result;
        line = std::regex_replace(line, pointer, "W");
        std::string renumbered;
        auto begin = std::sregex_iterator(line.begin(), line.end(), recipient);
        size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            // An identifier already in the map keeps its number, across traces too: R7, R9, R7
            // become R1, R2, R1.
            auto [entry, added] =
                    recipients.emplace(it->str(), "R" + std::to_string(recipients.size() + 1));
            // Copies the text since the previous match, then the new number: "f(R7)" gives "f("
            // plus "R1", and the tail ")" is added after the loop.
            renumbered += line.substr(last, it->position() - last) + entry->second;
            last = it->position() + it->length();
        }
        out.push_back(renumbered + line.substr(last));
    }
    return out;
}

std::vector<std::string> lookupsGivingUp() {
    std::vector<std::string> out;
    // Counts 19 down to 0, giving 40 entries; a pause follows the last look-up as well.
    for (int remaining = 19; remaining >= 0; --remaining) {
        out.push_back(infoLine("remain rery getService count: " + std::to_string(remaining)));
        out.push_back("pause 500000");
    }
    return out;
}

}  // namespace vok::test
