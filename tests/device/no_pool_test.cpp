// A program that never starts the host's binder thread pool: the device ends it at once, naming
// the call it lacks, where it would otherwise wait for ever.
#include <gtest/gtest.h>
#include <host/device.h>

namespace {

using host::device::Device;

TEST(DeviceWithoutThePool, EndsTheProgramAtOnceNamingTheCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ Device device; }, "ABinderProcess_startThreadPool\\(\\)");
    EXPECT_DEATH(Device::waitIdle(), "ABinderProcess_startThreadPool\\(\\)");
}

}  // namespace
