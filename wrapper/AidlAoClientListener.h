// Binder listener handed to the AO service with each listener registration: forwards the
// service's callbacks to a copy of the caller's callable, without taking any lock.
#pragma once

#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/aoservice/BnAOServiceListener.h>

#include <cstdint>

class VOK_API AidlAoClientListener
    : public aidl::vendor::zantu::hardware::aoservice::BnAOServiceListener {
  public:
    // Create through ndk::SharedRefBase::make; callback may be empty.
    explicit AidlAoClientListener(AoListenerCallback callback);
    ~AidlAoClientListener() override;

    // Both always answer OK, whatever the callable does.
    ndk::ScopedAStatus onError(int32_t errcode) override;
    ndk::ScopedAStatus onPipelineDone(
            const aidl::vendor::zantu::hardware::aoservice::PipelineHidlResult& result) override;

  private:
    // Written only here at construction, so the binder threads read it without a lock.
    AoListenerCallback callback;
};
