#include "druvo_library.h"

#include <dlfcn.h>

#include "library_locks.h"

namespace vok::test {

std::string infoLine(const std::string& text) {
    return std::string("I/") + kTag + ": " + text;
}

std::string warnLine(const std::string& text) {
    return std::string("W/") + kTag + ": " + text;
}

std::string errorLine(const std::string& text) {
    return std::string("E/") + kTag + ": " + text;
}

::testing::Matcher<std::string> diedLine() {
    return ::testing::MatchesRegex(std::string("E/") + kTag +
                                   ": druvo Service \\[0x[0-9a-f]+\\] died !");
}

namespace {

template <typename Fn>
void resolve(void* handle, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (*fn == nullptr) ADD_FAILURE() << "no " << name << " in the library";
}

}  // namespace

DruvoLibrary::DruvoLibrary() {
    // RTLD_NOW binds every entry at once, which the lock watch relies on.
    mHandle = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    resolve(mHandle, "VokDruvoGetCapabilities", &getCapabilities);
    resolve(mHandle, "VokDruvoRegisterClient", &registerClient);
    resolve(mHandle, "VokDruvoUnregisterClient", &unregisterClient);
    resolve(mHandle, "VokSendCommonData", &sendCommonData);
    resolve(mHandle, "VokAoRunCommandWithParams", &aoRunCommand);
    EXPECT_TRUE(locks::watch(mHandle));
}

DruvoLibrary::~DruvoLibrary() {
    unload();
}

void DruvoLibrary::unload() {
    if (mHandle == nullptr) return;
    EXPECT_EQ(dlclose(mHandle), 0) << dlerror();
    mHandle = nullptr;
    getCapabilities = nullptr;
    registerClient = nullptr;
    unregisterClient = nullptr;
    sendCommonData = nullptr;
    aoRunCommand = nullptr;
    // Nothing else keeps it: the next load runs its static initialisers again.
    void* again = dlopen(VOK_CLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (again != nullptr) {
        ADD_FAILURE() << "the library is still loaded after dlclose";
        dlclose(again);
    }
}

std::vector<int32_t> DruvoLibrary::capabilities() {
    std::vector<int32_t> out;
    getCapabilities(out);
    return out;
}

void DruvoTest::SetUp() {
    DeviceTest::SetUp();
    mLibrary = std::make_unique<DruvoLibrary>();
    ASSERT_TRUE(mLibrary->loaded());
}

void DruvoTest::TearDown() {
    DeviceTest::TearDown();
    mLibrary.reset();
}

std::vector<std::string> DruvoTest::druvoTimeline() const {
    std::vector<std::string> out;
    const std::string ours = std::string("/") + kTag + ": ";
    for (const std::string& line : timeline()) {
        if (line.compare(1, ours.size(), ours) == 0 || line.rfind("svc druvo ", 0) == 0 ||
            line.rfind("pause ", 0) == 0 || line.rfind("cb ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

DruvoClientCallback DruvoTest::recorder(const std::string& name) {
    host::device::Device* target = &device();
    return [target, name](int32_t eventCode, std::vector<int32_t> intValues,
                          std::vector<int64_t> longValues) {
        target->recordCallable(name, std::to_string(eventCode) + " " +
                                             host::device::formatList(intValues) + " " +
                                             host::device::formatList(longValues));
    };
}

void DruvoTest::connect() {
    ASSERT_EQ(druvo().sendCommonData(0, 0), 0);
    device().clearCapture();
}

std::vector<std::string> lookupsGivingUp() {
    std::vector<std::string> out;
    for (int remaining = 59; remaining >= 0; --remaining) {
        out.push_back(infoLine("remain rery getService count: " + std::to_string(remaining)));
        out.push_back("pause 500000");
    }
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace vok::test
