// A dlclose while the services hold the library's listeners: the services call them and then
// drop them at their death, and the process ends normally. This binary loads the library only
// through dlopen, so that the dlclose is the last reference.
#include <VokClient.h>
#include <dlfcn.h>
#include <elf.h>
#include <gmock/gmock.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace vok::realbinder::test {
namespace {

bool hasNoDelete(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NODELETE) != 0) return true;
    }
    return false;
}

class UnloadTest : public RealBinderTest {
  protected:
    bool startServices() const override { return false; }
};

TEST_F(UnloadTest, ADlcloseWhileTheServicesHoldTheListeners) {
    void* probe = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    bool kept = hasNoDelete(probe);
    dlclose(probe);
    if (!kept) {
        GTEST_SKIP() << "the library is built without -z nodelete: a dlclose unloads it under "
                        "the services' references, and their next callback crashes the process";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                bool started = services().startAll();
                void* library = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
                auto registerListener = reinterpret_cast<decltype(&VokAoRegisterListener)>(
                        dlsym(library, "VokAoRegisterListener"));
                auto registerClient = reinterpret_cast<decltype(&VokDruvoRegisterClient)>(
                        dlsym(library, "VokDruvoRegisterClient"));
                auto registerCallback = reinterpret_cast<decltype(&VokMotionRegisterCallback)>(
                        dlsym(library, "VokMotionRegisterCallback"));
                Recorder seen;
                bool registered =
                        started && registerListener != nullptr && registerClient != nullptr &&
                        registerCallback != nullptr &&
                        registerListener([&](int32_t, uint32_t, std::string) { seen.add("ao"); }, 3,
                                         1, 2) == kVokOk &&
                        registerClient([&](int32_t, std::vector<int32_t>,
                                           std::vector<int64_t>) { seen.add("druvo"); },
                                       1) == kVokOk &&
                        registerCallback([&](int32_t, std::vector<int32_t>) {
                            seen.add("motion");
                        }) == kVokOk;
                dlclose(library);
                bool delivered = registered && services().aoDone(3, 1, "") == 1 &&
                                 services().druvoEvent(1, 1, {}, {}) == 1 &&
                                 services().motionEvent(1, {}) == 1 && seen.waitFor(3);
                bool dropped = services().kill(Service::Ao) && services().kill(Service::Druvo) &&
                               services().kill(Service::Motion);
                std::exit(delivered && dropped ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vok::realbinder::test
