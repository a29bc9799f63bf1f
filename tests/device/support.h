// Client-side helpers for the device tests: proxies of the four services and listeners that
// remember what they were told.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/BnAOServiceListener.h>
#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/IBiometricsFaceRecognize.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/BnDRUVOServiceCallBack.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/BnMotionCallback.h>
#include <aidl/vendor/zantu/hardware/motion/IMotion.h>
#include <android/binder_manager.h>
#include <host/device.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vok::test {

namespace ao = aidl::vendor::zantu::hardware::aoservice;
namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;
namespace motion = aidl::vendor::zantu::hardware::motion;
namespace face = aidl::vendor::zantu::hardware::biometrics::kvfacerecognize;
using host::device::Service;

inline ndk::SpAIBinder lookUp(Service service) {
    return ndk::SpAIBinder(
            AServiceManager_checkService(host::device::instanceName(service).c_str()));
}

template <typename Interface>
std::shared_ptr<Interface> connect(Service service) {
    return Interface::fromBinder(lookUp(service));
}

// Collects what callbacks report, from any binder thread.
class Journal {
  public:
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

  private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

class AoListener : public ao::BnAOServiceListener {
  public:
    AoListener(std::string name, Journal* journal) : mName(std::move(name)), mJournal(journal) {}
    ndk::ScopedAStatus onError(int32_t errcode) override {
        mJournal->add(mName + " error " + std::to_string(errcode));
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus onPipelineDone(const ao::PipelineHidlResult& result) override {
        mJournal->add(mName + " done " + std::to_string(result.resultValue) + " " +
                      result.resultData);
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string mName;
    Journal* mJournal;
};

class DruvoListener : public druvo::BnDRUVOServiceCallBack {
  public:
    DruvoListener(std::string name, Journal* journal) : mName(std::move(name)), mJournal(journal) {}
    ndk::ScopedAStatus NotifyDRUVOEvent(const druvo::DRUVOClientHandleType& handle,
                                        const druvo::DRUVOServiceResult& result) override {
        mJournal->add(mName + " handle " + std::to_string(handle.handle) + " event " +
                      std::to_string(result.eventCode) + " " +
                      host::device::formatList(result.intValues) + " " +
                      host::device::formatList(result.longValues));
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string mName;
    Journal* mJournal;
};

class MotionListener : public motion::BnMotionCallback {
  public:
    MotionListener(std::string name, Journal* journal)
        : mName(std::move(name)), mJournal(journal) {}
    ndk::ScopedAStatus onMotionupdated(const motion::Motions_event_t& event) override {
        mJournal->add(mName + " motion " + std::to_string(event.motionType) + " " +
                      host::device::formatList(event.motionData));
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string mName;
    Journal* mJournal;
};

// A death link on a service binder, counting its notifications. It runs check, if given, inside
// the notification.
class DeathWatch {
  public:
    explicit DeathWatch(ndk::SpAIBinder binder)
        : mBinder(std::move(binder)), mRecipient(AIBinder_DeathRecipient_new(&DeathWatch::died)) {}
    ~DeathWatch() { AIBinder_DeathRecipient_delete(mRecipient); }
    DeathWatch(const DeathWatch&) = delete;
    DeathWatch& operator=(const DeathWatch&) = delete;

    binder_status_t link() { return AIBinder_linkToDeath(mBinder.get(), mRecipient, this); }
    int deaths() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDeaths;
    }
    // What the service manager had under service when the notification arrived.
    void checkOnDeath(Service service) {
        mCheck = service;
        mChecking = true;
    }
    ndk::SpAIBinder seenOnDeath() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }

  private:
    static void died(void* cookie) {
        auto* self = static_cast<DeathWatch*>(cookie);
        ndk::SpAIBinder seen;
        if (self->mChecking) seen = lookUp(self->mCheck);
        std::lock_guard<std::mutex> lock(self->mMutex);
        ++self->mDeaths;
        self->mSeen = seen;
    }

    ndk::SpAIBinder mBinder;
    AIBinder_DeathRecipient* mRecipient;
    mutable std::mutex mMutex;
    int mDeaths = 0;
    bool mChecking = false;
    Service mCheck = Service::Ao;
    ndk::SpAIBinder mSeen;
};

}  // namespace vok::test
