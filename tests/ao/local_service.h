// An AO service that lives in the test's own process, registered under the AO instance name in
// place of the device's. Binder refuses a death link on a local object with
// STATUS_INVALID_OPERATION, as it refuses one on any object that cannot die apart from its
// caller: the one way to see a link refused for another reason than a death.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/BnAOService.h>
#include <android/binder_interface_utils.h>
#include <android/binder_manager.h>
#include <host/device.h>

#include <atomic>
#include <memory>
#include <string>

namespace vok::test {

class LocalAoService : public aidl::vendor::zantu::hardware::aoservice::BnAOService {
  public:
    // Kills the device's instance and registers a new local service; it stays registered until
    // the binder world is reset.
    static std::shared_ptr<LocalAoService> replace(host::device::Device& device) {
        device.kill(host::device::Service::Ao);
        auto local = ndk::SharedRefBase::make<LocalAoService>();
        EXPECT_EQ(AServiceManager_addService(
                          local->asBinder().get(),
                          host::device::instanceName(host::device::Service::Ao).c_str()),
                  EX_NONE);
        return local;
    }

    ndk::ScopedAStatus init(const std::string&, int32_t* answer) override { return ok(answer); }
    ndk::ScopedAStatus registerListener(
            const std::shared_ptr<aidl::vendor::zantu::hardware::aoservice::IAOServiceListener>&,
            int32_t, int32_t, int32_t, int32_t* answer) override {
        return ok(answer);
    }
    ndk::ScopedAStatus registerPipelineWithParams(int32_t, const std::string&,
                                                  int32_t* answer) override {
        return ok(answer);
    }
    ndk::ScopedAStatus runCommandWithParams(const std::string&, const std::string&,
                                            int32_t* answer) override {
        ++commands;
        return ok(answer);
    }
    ndk::ScopedAStatus unregisterListener(int32_t, int32_t, int32_t* answer) override {
        return ok(answer);
    }

    std::atomic<int> commands{0};

  private:
    static ndk::ScopedAStatus ok(int32_t* answer) {
        *answer = 0;
        return ndk::ScopedAStatus::ok();
    }
};

}  // namespace vok::test
