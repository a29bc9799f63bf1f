// GoogleTest fixture for the tree's own tests against the simulated device (target
// vok_test_support, which also provides main()). Each test gets a fresh binder world and a fresh
// Device with all four services declared and running, pauses scaled to 0: right for suites that
// load the library afresh for every test and unload it after. A program that keeps it loaded
// keeps one Device and calls Device::resetServices() between tests instead.
#pragma once

#include <gtest/gtest.h>
#include <host/device.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace host::device {

class DeviceTest : public ::testing::Test {
  protected:
    // Starts the host thread pool once per binary, resets the binder world and the log's
    // priority settings, builds the device.
    void SetUp() override;
    // Waits until idle, destroys the device and resets the binder world.
    void TearDown() override;

    // Options of the device SetUp builds; override to change them.
    virtual Options deviceOptions() const { return {}; }

    Device& device() { return *simulated; }
    static void waitIdle() { Device::waitIdle(); }

    std::vector<LogLine> logLines() const { return simulated->logLines(); }
    // Log lines of one tag only.
    std::vector<LogLine> logLines(const std::string& tag) const;
    std::vector<std::string> serviceCalls() const { return simulated->serviceCallLines(); }
    std::vector<std::string> callables() const { return simulated->callables(); }
    std::vector<useconds_t> pauses() const { return simulated->pauses(); }
    std::vector<std::string> timeline() const { return simulated->timeline(); }

  private:
    std::unique_ptr<Device> simulated;
};

// Shorthands for expected log lines.
LogLine info(const std::string& tag, const std::string& text);
LogLine warn(const std::string& tag, const std::string& text);
LogLine error(const std::string& tag, const std::string& text);

// Prints a LogLine as "P/TAG: TEXT" in test failures.
void PrintTo(const LogLine& line, std::ostream* os);

}  // namespace host::device
