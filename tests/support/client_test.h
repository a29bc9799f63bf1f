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

class ClientTest : public host::device::DeviceTest {
  protected:
    // Loads the library; a fatal failure unless every entry point is there.
    void SetUp() override;
    // The device goes first, taking the services (and every callback they hold) with it
    // without death notifications; then the library is unloaded.
    void TearDown() override;

    ClientLibrary& library() { return *mLibrary; }
    // Unloads now; the entry points must not be called afterwards.
    void unloadLibrary() { mLibrary->unload(); }

    AoEntryPoints& ao() { return mLibrary->ao(); }
    DruvoEntryPoints& druvo() { return mLibrary->druvo(); }
    MotionEntryPoints& motion() { return mLibrary->motion(); }
    FaceEntryPoints& face() { return mLibrary->face(); }

    // The lines of tag, the service calls, pauses and callables in order, as timeline() shows
    // them.
    std::vector<std::string> timelineOf(const std::string& tag) const;

    // Callables that record their calls on the device as "cb NAME ARGS": for AO
    // "ERRCODE RESULTVALUE "DATA"", for camera always-on "EVENTCODE [INTS] [LONGS]", for motion
    // "MOTIONTYPE [DATA]".
    AoListenerCallback aoRecorder(const std::string& name);
    DruvoClientCallback druvoRecorder(const std::string& name);
    MotionEventCallback motionRecorder(const std::string& name);

  private:
    std::unique_ptr<ClientLibrary> mLibrary;
};

}  // namespace vok::test
