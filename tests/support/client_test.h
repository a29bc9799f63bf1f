// The fixture of the client tests: the simulated device plus libVokAoClient.so, loaded with
// dlopen for each test and unloaded after it, so every test starts from the library's load-time
// state, with the entry points of all four clients.
#pragma once

#include <VokClient.h>
#include <gtest/gtest.h>
#include <host/device_test.h>

#include <memory>
#include <string>
#include <vector>

#include "client_library.h"
#include "lines.h"

namespace vok::test {

using host::device::LogLine;
using host::device::Service;

inline constexpr char kAoTag[] = "vok_zantu-ao";
inline constexpr char kDruvoTag[] = "vok_zantu-druvo";
inline constexpr char kMotionTag[] = "vok_zantu-motion";
inline constexpr char kFaceTag[] = "vok_zantu-faceid";

class ClientTest : public host::device::DeviceTest {
  protected:
    // Loads the library; a fatal failure unless every entry point is there.
    void SetUp() override;
    // The device goes first, taking the services (and every callback they hold) with it
    // without death notifications; then the library is unloaded.
    void TearDown() override;

    ClientLibrary& library() { return *loadedLibrary; }
    // Unloads now; the entry points must not be called afterwards.
    void unloadLibrary() { loadedLibrary->unload(); }

    AoEntryPoints& ao() { return loadedLibrary->ao(); }
    DruvoEntryPoints& druvo() { return loadedLibrary->druvo(); }
    MotionEntryPoints& motion() { return loadedLibrary->motion(); }
    FaceEntryPoints& face() { return loadedLibrary->face(); }

    // The lines of tag, the service calls, pauses and callables in order, as timeline() shows
    // them; the same for each client's tag.
    std::vector<std::string> timelineOf(const std::string& tag) const;
    std::vector<std::string> aoTimeline() const { return timelineOf(kAoTag); }
    std::vector<std::string> druvoTimeline() const { return timelineOf(kDruvoTag); }
    std::vector<std::string> motionTimeline() const { return timelineOf(kMotionTag); }
    std::vector<std::string> faceTimeline() const { return timelineOf(kFaceTag); }
    // Log lines of the AO tag.
    std::vector<LogLine> aoLog() const { return logLines(kAoTag); }

    // Callables that record their calls on the device as "cb NAME ARGS": for AO
    // "ERRCODE RESULTVALUE "DATA"", for camera always-on "EVENTCODE [INTS] [LONGS]", for motion
    // "MOTIONTYPE [DATA]".
    AoListenerCallback aoRecorder(const std::string& name);
    DruvoClientCallback druvoRecorder(const std::string& name);
    MotionEventCallback motionRecorder(const std::string& name);

  private:
    std::unique_ptr<ClientLibrary> loadedLibrary;
};

// The fixture of a suite that tests one of the watched clients.
template <Service S>
class OneClientTest : public ClientTest {
    static_assert(S == Service::Ao || S == Service::Druvo || S == Service::Motion);

  protected:
    // That client's recording callable.
    auto recorder(const std::string& name) {
        if constexpr (S == Service::Ao) {
            return aoRecorder(name);
        } else if constexpr (S == Service::Druvo) {
            return druvoRecorder(name);
        } else {
            return motionRecorder(name);
        }
    }

    // The library connected to the running service and the capture cleared.
    void connect() {
        if constexpr (S == Service::Ao) {
            ASSERT_EQ(ao().runCommand("connect", ""), 0);
        } else if constexpr (S == Service::Druvo) {
            ASSERT_EQ(druvo().sendCommonData(0, 0), 0);
        } else {
            ASSERT_EQ(motion().sendInfo(0, {}), 0);
        }
        device().clearCapture();
    }
};

}  // namespace vok::test
