// Binder listener handed to the motion service with each callback registration: forwards every
// motion event to a copy of the caller's callable, without taking any lock.
#pragma once

#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/motion/BnMotionCallback.h>

class VOK_API AidlMotionClientListener
    : public aidl::vendor::zantu::hardware::motion::BnMotionCallback {
  public:
    // Create through ndk::SharedRefBase::make; callback may be empty.
    explicit AidlMotionClientListener(MotionEventCallback callback);
    ~AidlMotionClientListener() override;

    // Always answers OK, whatever the callable does.
    ndk::ScopedAStatus onMotionupdated(
            const aidl::vendor::zantu::hardware::motion::Motions_event_t& event) override;

  private:
    // Written only here at construction, so the binder threads read it without a lock.
    MotionEventCallback callback;
};
