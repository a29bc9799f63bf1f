/*
 * Builds the expected log lines and drives the loaded library for the camera always-on tests. Each
 * test gets its own DruvoLibrary, whose entry points are resolved by symbol name. Expected lines
 * share one tag with the filter that picks matching entries from the device's timeline, so both
 * sides compare as plain strings in order.
 */
#include "druvo_library.h"

namespace vok::test {

std::string infoLine(const std::string& text) {
    return std::string("I/") + kTag + ": " + text;
}

std::string warnLine(const std::string& text) {
    return std::string("W/") + kTag + ": " + text;
}

std::string errorLine(const std::string& text) {
    return std::string("E/") + kTag + ": " + text;
}

::testing::Matcher<std::string> diedLine() {
    // The regex must match the whole line, so the literal brackets are escaped and only the hex
    // address may vary.
    return ::testing::MatchesRegex(std::string("E/") + kTag +
                                   ": druvo Service \\[0x[0-9a-f]+\\] died !");
}

DruvoLibrary::DruvoLibrary() {
    // Leaves every entry point null; SetUp then stops the test at its loaded() check.
    if (!mLibrary.loaded()) return;
    mLibrary.resolve("VokDruvoGetCapabilities", &getCapabilities);
    mLibrary.resolve("VokDruvoRegisterClient", &registerClient);
    mLibrary.resolve("VokDruvoUnregisterClient", &unregisterClient);
    mLibrary.resolve("VokSendCommonData", &sendCommonData);
    mLibrary.resolve("VokAoRunCommandWithParams", &aoRunCommand);
}

DruvoLibrary::~DruvoLibrary() {
    unload();
}

void DruvoLibrary::unload() {
    // Cleared before the unload so no pointer into unmapped code remains. Runs again from the
    // destructor when a test has unloaded early.
    getCapabilities = nullptr;
    registerClient = nullptr;
    unregisterClient = nullptr;
    sendCommonData = nullptr;
    aoRunCommand = nullptr;
    mLibrary.unload();
}

std::vector<int32_t> DruvoLibrary::capabilities() {
    std::vector<int32_t> out;
    // An unreachable service leaves the vector untouched, so empty can mean that or an empty
    // cache.
    getCapabilities(out);
    return out;
}

void DruvoTest::SetUp() {
    DeviceTest::SetUp();
    mLibrary = std::make_unique<DruvoLibrary>();
    ASSERT_TRUE(mLibrary->loaded());
}

void DruvoTest::TearDown() {
    DeviceTest::TearDown();
    mLibrary.reset();
}

std::vector<std::string> DruvoTest::druvoTimeline() const {
    std::vector<std::string> out;
    const std::string ours = std::string("/") + kTag + ": ";
    for (const std::string& line : timeline()) {
        // Offset 1 skips the level letter, so I/, W/ and E/ lines all match.
        if (line.compare(1, ours.size(), ours) == 0 || line.rfind("svc druvo ", 0) == 0 ||
            line.rfind("pause ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

DruvoClientCallback DruvoTest::recorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t eventCode, std::vector<int32_t> intValues,
                          std::vector<int64_t> longValues) {
        // Code 4 with {7} and {} is recorded as "4 [7] []" after the name.
        target->recordCallable(name, std::to_string(eventCode) + " " +
                                             host::device::formatList(intValues) + " " +
                                             host::device::formatList(longValues));
    };
}

void DruvoTest::connect() {
    // The first call makes the library connect, and this entry point writes no trace lines.
    ASSERT_EQ(druvo().sendCommonData(0, 0), 0);
    device().clearCapture();
}

std::vector<std::string> lookupsGivingUp() {
    std::vector<std::string> out;
    // Counts 59 down to 0 inclusive: 60 pairs, 120 strings.
    for (int remaining = 59; remaining >= 0; --remaining) {
        out.push_back(infoLine("remain rery getService count: " + std::to_string(remaining)));
        out.push_back("pause 500000");
    }
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace vok::test
