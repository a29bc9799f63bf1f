// What the client tests share: libVokAoClient.so loaded with dlopen for each test and unloaded
// after it, so every test starts from the library's load-time state, with the library's own
// lock calls watched (library_locks.h).
#pragma once

#include <gtest/gtest.h>
#include <host/device_test.h>

#include <memory>
#include <string>
#include <vector>

namespace vok::test {

// One load of the library.
class ClientLibrary {
  public:
    ClientLibrary();
    // Unloads; ADD_FAILURE if the library stays loaded.
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    bool loaded() const { return mHandle != nullptr; }
    // Unloads now; no entry point may be called afterwards.
    void unload();

    // The entry point name, typed like the declaration fn points to; ADD_FAILURE if missing.
    template <typename Fn>
    void resolve(const char* name, Fn* fn) const {
        *fn = reinterpret_cast<Fn>(symbol(name));
    }

  private:
    void* symbol(const char* name) const;

    void* mHandle = nullptr;
};

class ClientTest : public host::device::DeviceTest {
  protected:
    void SetUp() override;
    // The device goes first, taking the services (and every callback they hold) with it
    // without death notifications; then the library is unloaded.
    void TearDown() override;

    ClientLibrary& library() { return *mLibrary; }

    // The lines of tag, the service calls, pauses and callables in order, as timeline() shows
    // them.
    std::vector<std::string> timelineOf(const std::string& tag) const;

  private:
    std::unique_ptr<ClientLibrary> mLibrary;
};

// "I/TAG: TEXT" and "E/TAG: TEXT", as timeline() shows log lines.
std::string infoLine(const std::string& tag, const std::string& text);
std::string errorLine(const std::string& tag, const std::string& text);

// The 20 lines and pauses of a connection that never finds its service.
std::vector<std::string> lookupsGivingUp(const std::string& tag);

// How many look-ups (AServiceManager_checkService) the traces show.
int lookups(const host::device::Device& device);

}  // namespace vok::test
