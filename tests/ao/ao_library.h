// The AO tests' fixture: the simulated device plus libVokAoClient.so, loaded with dlopen for each
// test and unloaded after it, so every test starts from the library's load-time state.
#pragma once

#include <VokClient.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/device_test.h>

#include <functional>
#include <string>
#include <vector>

#include "client_library.h"

namespace vok::test {

using host::device::LogLine;
using host::device::Service;

inline constexpr char kTag[] = "vok_zantu-ao";
inline constexpr char kInstance[] = "vendor.zantu.hardware.aoservice.IAOService/default";

// Expected lines of the AO tag.
LogLine I(const std::string& text);
LogLine E(const std::string& text);
// "I/vok_zantu-ao: TEXT", as timeline() shows it.
std::string infoLine(const std::string& text);
std::string errorLine(const std::string& text);
// The wrapper's death line, whatever its address.
::testing::Matcher<std::string> diedLine();

// One load of the library and its five entry points.
class AoLibrary {
  public:
    AoLibrary();
    // Unloads; ADD_FAILURE if the library stays loaded.
    ~AoLibrary();
    AoLibrary(const AoLibrary&) = delete;
    AoLibrary& operator=(const AoLibrary&) = delete;

    bool loaded() const { return mLibrary.loaded(); }
    // Unloads now; the entry points must not be called afterwards.
    void unload();

    decltype(&VokAoInit) init = nullptr;
    decltype(&VokAoRegisterListener) registerListener = nullptr;
    decltype(&VokAoUnregisterListener) unregisterListener = nullptr;
    decltype(&VokAoRegisterPipelineWithParams) registerPipeline = nullptr;
    decltype(&VokAoRunCommandWithParams) runCommand = nullptr;

  private:
    ClientLibrary mLibrary;
};

class AoTest : public host::device::DeviceTest {
  protected:
    void SetUp() override;
    // The device goes first, taking the services (and every listener they hold) with it without
    // death notifications; then the library is unloaded.
    void TearDown() override;

    AoLibrary& ao() { return *mLibrary; }
    void unloadLibrary() { mLibrary->unload(); }

    // Log lines of the AO tag.
    std::vector<LogLine> aoLog() const { return logLines(kTag); }
    // The AO tag's lines, service calls and pauses in order, as timeline() shows them.
    std::vector<std::string> aoTimeline() const;

    // A callable that records its calls on the device as "cb NAME ERRCODE RESULTVALUE "DATA"".
    AoListenerCallback recorder(const std::string& name);

    // The library connected to the running service and the capture cleared.
    void connect();

  private:
    std::unique_ptr<AoLibrary> mLibrary;
};

// The traced platform calls of the host process, "NAME(ARGS) = RESULT", with pointers shown as
// W and death recipients numbered from R1 in the order they appear.
std::vector<std::string> platformCalls(const host::device::Device& device);

// The 20 lines and pauses of a look-up that never finds the service.
std::vector<std::string> lookupsGivingUp();

}  // namespace vok::test
