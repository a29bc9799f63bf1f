/*
 * Loads the client library afresh for each test, resolves its entry points by name, and turns the
 * device's timeline and traces into values a test can compare. ClientTest::SetUp prepares the
 * device before loading the library, and TearDown undoes them in the same order. Problems are
 * reported as test failures, not exceptions, so a failed load leaves a null handle that the other
 * methods check for.
 */
#include "client_library.h"

#include <dlfcn.h>

#include <algorithm>

#include "library_locks.h"

namespace vok::test {

ClientLibrary::ClientLibrary() {
    // RTLD_NOW binds every entry at once, which the lock watch relies on.
    mHandle = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    EXPECT_TRUE(locks::watch(mHandle));
}

ClientLibrary::~ClientLibrary() {
    unload();
}

void ClientLibrary::unload() {
    if (mHandle == nullptr) return;
    EXPECT_EQ(dlclose(mHandle), 0) << dlerror();
    // Makes a second call a no-op, so the destructor can follow an explicit unload().
    mHandle = nullptr;
    // Nothing else keeps it: the next load runs its static initialisers again.
    void* again = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing, but a non-null result adds a reference, which the dlclose below
    // gives back.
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

void ClientTest::SetUp() {
    DeviceTest::SetUp();
    mLibrary = std::make_unique<ClientLibrary>();
    // A fatal failure here makes gtest skip the test body, so no test runs against a null handle.
    ASSERT_TRUE(mLibrary->loaded());
}

void ClientTest::TearDown() {
    DeviceTest::TearDown();
    mLibrary.reset();
}

std::vector<std::string> ClientTest::timelineOf(const std::string& tag) const {
    std::vector<std::string> out;
    const std::string ours = "/" + tag + ": ";
    for (const std::string& line : timeline()) {
        // Position 1 skips the level letter: for tag "Ao", both "I/Ao: x" and "E/Ao: x" match
        // "/Ao: ". The rfind calls at position 0 are prefix tests.
        if (line.compare(1, ours.size(), ours) == 0 || line.rfind("svc ", 0) == 0 ||
            line.rfind("pause ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

std::string infoLine(const std::string& tag, const std::string& text) {
    return "I/" + tag + ": " + text;
}

std::string errorLine(const std::string& tag, const std::string& text) {
    return "E/" + tag + ": " + text;
}

std::vector<std::string> lookupsGivingUp(const std::string& tag) {
    std::vector<std::string> out;
    // Counts 19 down to 0 inclusive, each line followed by its pause, giving 40 strings.
    for (int remaining = 19; remaining >= 0; --remaining) {
        out.push_back(infoLine(tag, "remain rery getService count: " + std::to_string(remaining)));
        out.push_back("pause 500000");
    }
    return out;
}

int lookups(const host::device::Device& device) {
    auto traces = device.traces();
    return static_cast<int>(
            std::count_if(traces.begin(), traces.end(), [](const host::binder::TraceCall& t) {
                return t.name == "AServiceManager_checkService";
            }));
}

}  // namespace vok::test
