// The camera always-on tests' fixture: the simulated device plus libVokAoClient.so, loaded with
// dlopen for each test and unloaded after it, so every test starts from the library's load-time
// state.
#pragma once

#include <VokClient.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/device_test.h>

#include <memory>
#include <string>
#include <vector>

#include "client_library.h"

namespace vok::test {

using host::device::LogLine;
using host::device::Service;

inline constexpr char kTag[] = "vok_zantu-druvo";
inline constexpr char kInstance[] = "vendor.zantu.hardware.camera.druvo.IDRUVOService/default";

// "I/vok_zantu-druvo: TEXT", as timeline() shows it; W and E likewise.
std::string infoLine(const std::string& text);
std::string warnLine(const std::string& text);
std::string errorLine(const std::string& text);
// The wrapper's death line, whatever its address.
::testing::Matcher<std::string> diedLine();

// One load of the library: the four camera always-on entry points, and one AO entry point for
// what the clients share.
class DruvoLibrary {
  public:
    DruvoLibrary();
    // Unloads; ADD_FAILURE if the library stays loaded.
    ~DruvoLibrary();
    DruvoLibrary(const DruvoLibrary&) = delete;
    DruvoLibrary& operator=(const DruvoLibrary&) = delete;

    bool loaded() const { return mLibrary.loaded(); }
    // Unloads now; the entry points must not be called afterwards.
    void unload();

    decltype(&VokDruvoGetCapabilities) getCapabilities = nullptr;
    decltype(&VokDruvoRegisterClient) registerClient = nullptr;
    decltype(&VokDruvoUnregisterClient) unregisterClient = nullptr;
    decltype(&VokSendCommonData) sendCommonData = nullptr;
    decltype(&VokAoRunCommandWithParams) aoRunCommand = nullptr;

    // The capability cache as VokDruvoGetCapabilities hands it out to an empty vector.
    std::vector<int32_t> capabilities();

  private:
    ClientLibrary mLibrary;
};

class DruvoTest : public host::device::DeviceTest {
  protected:
    void SetUp() override;
    // The device goes first, taking the services (and every listener they hold) with it
    // without death notifications; then the library is unloaded.
    void TearDown() override;

    DruvoLibrary& druvo() { return *mLibrary; }
    void unloadLibrary() { mLibrary->unload(); }

    // The druvo tag's lines, the druvo service's calls, callables and pauses in order.
    std::vector<std::string> druvoTimeline() const;

    // A callable that records its calls on the device as "cb NAME EVENTCODE [INTS] [LONGS]".
    DruvoClientCallback recorder(const std::string& name);

    // The library connected to the running service and the capture cleared.
    void connect();

  private:
    std::unique_ptr<DruvoLibrary> mLibrary;
};

// The 60 lines and pauses of a look-up that never finds the service.
std::vector<std::string> lookupsGivingUp();

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts);

}  // namespace vok::test
