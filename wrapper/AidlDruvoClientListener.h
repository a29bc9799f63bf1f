// Binder listener handed to the camera always-on service with each client registration:
// forwards the service's events to a copy of the caller's callable, without taking any lock.
#pragma once

#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/BnDRUVOServiceCallBack.h>

class VOK_API AidlDruvoClientListener
    : public aidl::vendor::zantu::hardware::camera::druvo::BnDRUVOServiceCallBack {
  public:
    // Create through ndk::SharedRefBase::make; callback may be empty.
    explicit AidlDruvoClientListener(DruvoClientCallback callback);
    ~AidlDruvoClientListener() override;

    // Always answers OK, whatever the callable does. One listener serves one registration, so
    // the handle is not needed to route the event.
    ndk::ScopedAStatus NotifyDRUVOEvent(
            const aidl::vendor::zantu::hardware::camera::druvo::DRUVOClientHandleType& handle,
            const aidl::vendor::zantu::hardware::camera::druvo::DRUVOServiceResult& result)
            override;

  private:
    // Written only here at construction, so the binder threads read it without a lock.
    DruvoClientCallback callback;
};
