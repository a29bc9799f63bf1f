/*
 * Loads the client library with dlopen, redirects its mutex calls through the lock watch, then
 * fills the per-client tables of function pointers by name. A missing name is reported and counted
 * but does not stop the others from being resolved. Unloading nulls the tables before closing the
 * handle, then checks that the library is really gone.
 */
#include "client_library.h"

#include <dlfcn.h>

#include "library_locks.h"

namespace vok::test {

std::vector<int32_t> DruvoEntryPoints::capabilities() const {
    std::vector<int32_t> out;
    getCapabilities(out);
    return out;
}

ClientLibrary::ClientLibrary() {
    // RTLD_NOW binds every entry at once, which the lock watch relies on.
    handle = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    // The missing count stays 0 on this path, so resolved() has to test loaded() as well.
    if (handle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    EXPECT_TRUE(locks::watch(handle));

    entry("VokAoInit", &aoCalls.init);
    entry("VokAoRegisterListener", &aoCalls.registerListener);
    entry("VokAoUnregisterListener", &aoCalls.unregisterListener);
    entry("VokAoRegisterPipelineWithParams", &aoCalls.registerPipeline);
    entry("VokAoRunCommandWithParams", &aoCalls.runCommand);
    entry("VokDruvoGetCapabilities", &druvoCalls.getCapabilities);
    entry("VokDruvoRegisterClient", &druvoCalls.registerClient);
    entry("VokDruvoUnregisterClient", &druvoCalls.unregisterClient);
    entry("VokSendCommonData", &druvoCalls.sendCommonData);
    entry("VokMotionRegisterCallback", &motionCalls.registerCallback);
    entry("VokMotionStartMotionReco", &motionCalls.start);
    entry("VokMotionStopMotionReco", &motionCalls.stop);
    entry("VokMotionSendInfo", &motionCalls.sendInfo);
    entry("VokFaceIdSendCommand", &faceCalls.send);
}

ClientLibrary::~ClientLibrary() {
    unload();
}

void ClientLibrary::unload() {
    aoCalls = {};
    druvoCalls = {};
    motionCalls = {};
    faceCalls = {};
    // Null after a failed load or an earlier unload(), so the destructor may follow an explicit
    // unload().
    if (handle == nullptr) return;
    EXPECT_EQ(dlclose(handle), 0) << dlerror();
    handle = nullptr;
    // Nothing else keeps it: the next load runs its static initialisers again.
    void* again = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
    // A successful RTLD_NOLOAD open takes a reference of its own, which has to be given back.
    if (again != nullptr) {
        ADD_FAILURE() << "the library is still loaded after dlclose";
        dlclose(again);
    }
}

void* ClientLibrary::symbol(const char* name) const {
    void* address = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (address == nullptr) ADD_FAILURE() << "no " << name << " in the library";
    return address;
}

}  // namespace vok::test
