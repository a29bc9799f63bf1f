/*
 * Gives each test a fresh simulated device and helpers for comparing its log lines. SetUp resets
 * the binder state before building the device, and TearDown resets it again once the device is
 * gone.
 */
#include <android/binder_process.h>
#include <android/log.h>
#include <host/binder_control.h>
#include <host/device_test.h>
#include <host/log_capture.h>

#include <mutex>

namespace host::device {

void DeviceTest::SetUp() {
    // The thread pool belongs to the process, so it is started once however many tests run in it.
    static std::once_flag pool;
    std::call_once(pool, [] { ABinderProcess_startThreadPool(); });
    host::binder::reset();
    // Every line is written, whatever an earlier test set.
    host::log::clearPrioritySettings();
    simulated = std::make_unique<Device>(deviceOptions());
}

void DeviceTest::TearDown() {
    // Waits while the device still exists; only then is it destroyed, and the binder state goes
    // last.
    Device::waitIdle();
    simulated.reset();
    host::binder::reset();
}

std::vector<LogLine> DeviceTest::logLines(const std::string& tag) const {
    std::vector<LogLine> out;
    for (const LogLine& line : simulated->logLines()) {
        if (line.tag == tag) out.push_back(line);
    }
    return out;
}

LogLine info(const std::string& tag, const std::string& text) {
    return LogLine{ANDROID_LOG_INFO, tag, text};
}

LogLine warn(const std::string& tag, const std::string& text) {
    return LogLine{ANDROID_LOG_WARN, tag, text};
}

LogLine error(const std::string& tag, const std::string& text) {
    return LogLine{ANDROID_LOG_ERROR, tag, text};
}

void PrintTo(const LogLine& line, std::ostream* os) {
    host::log::Entry entry;
    entry.priority = line.priority;
    entry.tag = line.tag;
    entry.text = line.text;
    *os << host::log::formatBrief(entry);
}

}  // namespace host::device
