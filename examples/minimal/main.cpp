// One call through the library to the simulated device's AO service, and back.
#include <VokClient.h>
#include <android/binder_process.h>
#include <host/device.h>

#include <cstdio>
#include <string>

int main() {
    ABinderProcess_startThreadPool();
    host::device::Device device;
    const int32_t result = VokAoInit("minimal");
    host::device::Device::waitIdle();
    const auto calls = device.serviceCallLines();
    const bool seen = !calls.empty() && calls.back() == "svc ao init(\"minimal\")";
    std::printf("VokAoInit = %d, %s\n", result, seen ? calls.back().c_str() : "no call seen");
    return result == kVokOk && seen ? 0 : 1;
}
