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
    mHandle = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    EXPECT_TRUE(locks::watch(mHandle));

    entry("VokAoInit", &mAo.init);
    entry("VokAoRegisterListener", &mAo.registerListener);
    entry("VokAoUnregisterListener", &mAo.unregisterListener);
    entry("VokAoRegisterPipelineWithParams", &mAo.registerPipeline);
    entry("VokAoRunCommandWithParams", &mAo.runCommand);
    entry("VokDruvoGetCapabilities", &mDruvo.getCapabilities);
    entry("VokDruvoRegisterClient", &mDruvo.registerClient);
    entry("VokDruvoUnregisterClient", &mDruvo.unregisterClient);
    entry("VokSendCommonData", &mDruvo.sendCommonData);
    entry("VokMotionRegisterCallback", &mMotion.registerCallback);
    entry("VokMotionStartMotionReco", &mMotion.start);
    entry("VokMotionStopMotionReco", &mMotion.stop);
    entry("VokMotionSendInfo", &mMotion.sendInfo);
    entry("VokFaceIdSendCommand", &mFace.send);
}

ClientLibrary::~ClientLibrary() {
    unload();
}

void ClientLibrary::unload() {
    mAo = {};
    mDruvo = {};
    mMotion = {};
    mFace = {};
    if (mHandle == nullptr) return;
    EXPECT_EQ(dlclose(mHandle), 0) << dlerror();
    mHandle = nullptr;
    // Nothing else keeps it: the next load runs its static initialisers again.
    void* again = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (again != nullptr) {
        ADD_FAILURE() << "the library is still loaded after dlclose";
        dlclose(again);
    }
}

void* ClientLibrary::symbol(const char* name) const {
    void* address = mHandle != nullptr ? dlsym(mHandle, name) : nullptr;
    if (address == nullptr) ADD_FAILURE() << "no " << name << " in the library";
    return address;
}

}  // namespace vok::test
