// One load of libVokAoClient.so with dlopen, with the library's own lock calls watched
// (library_locks.h) and the entry points of its four clients resolved.
#pragma once

#include <VokClient.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vok::test {

struct AoEntryPoints {
    decltype(&VokAoInit) init = nullptr;
    decltype(&VokAoRegisterListener) registerListener = nullptr;
    decltype(&VokAoUnregisterListener) unregisterListener = nullptr;
    decltype(&VokAoRegisterPipelineWithParams) registerPipeline = nullptr;
    decltype(&VokAoRunCommandWithParams) runCommand = nullptr;
};

struct DruvoEntryPoints {
    decltype(&VokDruvoGetCapabilities) getCapabilities = nullptr;
    decltype(&VokDruvoRegisterClient) registerClient = nullptr;
    decltype(&VokDruvoUnregisterClient) unregisterClient = nullptr;
    decltype(&VokSendCommonData) sendCommonData = nullptr;

    // The capability cache as VokDruvoGetCapabilities hands it out to an empty vector.
    std::vector<int32_t> capabilities() const;
};

struct MotionEntryPoints {
    decltype(&VokMotionRegisterCallback) registerCallback = nullptr;
    decltype(&VokMotionStartMotionReco) start = nullptr;
    decltype(&VokMotionStopMotionReco) stop = nullptr;
    decltype(&VokMotionSendInfo) sendInfo = nullptr;
};

struct FaceEntryPoints {
    decltype(&VokFaceIdSendCommand) send = nullptr;
};

class ClientLibrary {
  public:
    // Loads the library and resolves every entry point; ADD_FAILURE for each that is missing.
    ClientLibrary();
    // Unloads; ADD_FAILURE if the library stays loaded.
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    // All fourteen entry points were found.
    bool resolved() const { return loaded() && missing == 0; }
    // Unloads now; the entry points are null afterwards.
    void unload();

    AoEntryPoints& ao() { return aoCalls; }
    DruvoEntryPoints& druvo() { return druvoCalls; }
    MotionEntryPoints& motion() { return motionCalls; }
    FaceEntryPoints& face() { return faceCalls; }

    // The entry point name, typed like the declaration fn points to; ADD_FAILURE if missing.
    template <typename Fn>
    void resolve(const char* name, Fn* fn) const {
        *fn = reinterpret_cast<Fn>(symbol(name));
    }

  private:
    void* symbol(const char* name) const;
    template <typename Fn>
    void entry(const char* name, Fn* fn) {
        resolve(name, fn);
        if (*fn == nullptr) ++missing;
    }

    void* handle = nullptr;
    int missing = 0;
    AoEntryPoints aoCalls;
    DruvoEntryPoints druvoCalls;
    MotionEntryPoints motionCalls;
    FaceEntryPoints faceCalls;
};

}  // namespace vok::test
