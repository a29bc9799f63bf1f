// The library file as `cmake --install` installs it, loaded as an integrator's plugin host would:
// dlopen, register, dlclose. Binder still holds the listeners and the death links it handed out,
// so the file must stay mapped after the dlclose; the unload runs at process exit.
#include <VokClient.h>
#include <dlfcn.h>
#include <elf.h>
#include <gmock/gmock.h>
#include <host/device_test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vok::test {
namespace {

using host::device::Device;
using host::device::Service;

// DT_FLAGS_1 of the dynamic section of a 64-bit little-endian ELF file, if it has one.
std::optional<uint64_t> dynamicFlags1(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (file.size() < sizeof(header)) return std::nullopt;
    std::memcpy(&header, file.data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return std::nullopt;
    }
    for (size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        const size_t at = header.e_phoff + i * header.e_phentsize;
        if (at + sizeof(segment) > file.size()) return std::nullopt;
        std::memcpy(&segment, file.data() + at, sizeof(segment));
        if (segment.p_type != PT_DYNAMIC) continue;
        for (size_t off = segment.p_offset;
             off + sizeof(Elf64_Dyn) <= file.size() && off < segment.p_offset + segment.p_filesz;
             off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            std::memcpy(&entry, file.data() + off, sizeof(entry));
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_FLAGS_1) return entry.d_un.d_val;
        }
    }
    return std::nullopt;
}

template <typename Fn>
Fn entryPoint(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

class ShippedLibraryTest : public host::device::DeviceTest {};

TEST_F(ShippedLibraryTest, IsMarkedToStayLoadedAfterADlclose) {
    std::optional<uint64_t> flags = dynamicFlags1(VOK_SHIPPED_CLIENT);
    ASSERT_TRUE(flags.has_value()) << VOK_SHIPPED_CLIENT << " has no DT_FLAGS_1";
    EXPECT_NE(*flags & DF_1_NODELETE, 0u);
}

// Each service calls the object it holds and then drops it as its process dies, after the
// library's only handle is closed: the calls, the releases, the death notifications and the
// recoveries they start run the library's code, and the process still ends normally.
TEST_F(ShippedLibraryTest, ADlcloseLeavesWhatBinderHoldsWorking) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                void* handle = dlopen(VOK_SHIPPED_CLIENT, RTLD_NOW | RTLD_LOCAL);
                if (handle == nullptr) {
                    fprintf(stderr, "dlopen: %s\n", dlerror());
                    _exit(2);
                }
                auto registerListener = entryPoint<decltype(&VokAoRegisterListener)>(
                        handle, "VokAoRegisterListener");
                auto registerClient = entryPoint<decltype(&VokDruvoRegisterClient)>(
                        handle, "VokDruvoRegisterClient");
                auto registerCallback = entryPoint<decltype(&VokMotionRegisterCallback)>(
                        handle, "VokMotionRegisterCallback");
                if (registerListener == nullptr || registerClient == nullptr ||
                    registerCallback == nullptr) {
                    _exit(3);
                }
                Device& simulated = device();
                if (registerListener([&](int32_t, uint32_t,
                                         std::string) { simulated.recordCallable("ao", ""); },
                                     3, 1, 2) != 0 ||
                    registerClient(
                            [&](int32_t, std::vector<int32_t>, std::vector<int64_t>) {
                                simulated.recordCallable("druvo", "");
                            },
                            1) != 0 ||
                    registerCallback([&](int32_t, std::vector<int32_t>) {
                        simulated.recordCallable("motion", "");
                    }) != 0) {
                    _exit(4);
                }
                if (dlclose(handle) != 0) _exit(5);

                simulated.aoDone(3, 42, "done");
                waitIdle();
                simulated.druvoEvent(1, 7, {}, {});
                waitIdle();
                simulated.motionEvent(1, {});
                waitIdle();
                if (simulated.callables() !=
                    std::vector<std::string>{"cb ao", "cb druvo", "cb motion"}) {
                    _exit(6);
                }
                for (Service service : {Service::Ao, Service::Druvo, Service::Motion}) {
                    if (!simulated.kill(service)) _exit(7);
                }
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vok::test
