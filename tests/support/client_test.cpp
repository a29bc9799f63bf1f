/*
 * Surrounds each test with a simulated device and a freshly loaded library, and turns what
 * happened into text the tests can compare. The recorders return callables that write their
 * arguments to the device's record, and timelineOf() filters that record down to one client's view
 * without changing its order. The device is set up before the library and also torn down before
 * it.
 */
#include "client_test.h"

namespace vok::test {

void ClientTest::SetUp() {
    DeviceTest::SetUp();
    loadedLibrary = std::make_unique<ClientLibrary>();
    ASSERT_TRUE(loadedLibrary->loaded());
    ASSERT_TRUE(loadedLibrary->resolved());
}

void ClientTest::TearDown() {
    DeviceTest::TearDown();
    loadedLibrary.reset();
}

std::vector<std::string> ClientTest::timelineOf(const std::string& tag) const {
    std::vector<std::string> out;
    const std::string ours = "/" + tag + ": ";
    for (const std::string& line : timeline()) {
        if (line.compare(1, ours.size(), ours) == 0 || line.rfind("svc ", 0) == 0 ||
            line.rfind("pause ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

AoListenerCallback ClientTest::aoRecorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t errcode, uint32_t resultValue, std::string resultData) {
        target->recordCallable(name, std::to_string(errcode) + " " + std::to_string(resultValue) +
                                             " " + host::device::formatString(resultData));
    };
}

DruvoClientCallback ClientTest::druvoRecorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t eventCode, std::vector<int32_t> intValues,
                          std::vector<int64_t> longValues) {
        // Event 3 with {1, 2} and no long values is recorded as 3 [1, 2] [].
        target->recordCallable(name, std::to_string(eventCode) + " " +
                                             host::device::formatList(intValues) + " " +
                                             host::device::formatList(longValues));
    };
}

MotionEventCallback ClientTest::motionRecorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t motionType, std::vector<int32_t> motionData) {
        target->recordCallable(
                name, std::to_string(motionType) + " " + host::device::formatList(motionData));
    };
}

}  // namespace vok::test
