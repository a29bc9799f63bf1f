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

// Finds a fake service in the service manager, wraps it in a typed proxy, and turns callbacks and
// death notices into values a test can compare. Listeners add one line of text per callback to a
// Journal owned by the test and hold only a plain pointer to it, so the Journal must outlive their
// callbacks. The lookup does not wait: a service that is not registered yields a null binder.
// DeathWatch uses the same lookup from inside its notification.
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
        std::lock_guard<std::mutex> lock(mutex);
        linesSeen.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while other callbacks are still
    // adding lines.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex);
        return linesSeen;
    }

  private:
    mutable std::mutex mutex;
    std::vector<std::string> linesSeen;
};

class AoListener : public ao::BnAOServiceListener {
  public:
    AoListener(std::string name, Journal* journal) : name(std::move(name)), journal(journal) {}
    ndk::ScopedAStatus onError(int32_t errcode) override {
        journal->add(name + " error " + std::to_string(errcode));
        return ndk::ScopedAStatus::ok();
    }
    // Value first, then the data as it came: a result of -5 with "x y" sent to listener b gives "b
    // done -5 x y".
    ndk::ScopedAStatus onPipelineDone(const ao::PipelineHidlResult& result) override {
        journal->add(name + " done " + std::to_string(result.resultValue) + " " +
                     result.resultData);
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string name;
    Journal* journal;
};

class DruvoListener : public druvo::BnDRUVOServiceCallBack {
  public:
    DruvoListener(std::string name, Journal* journal) : name(std::move(name)), journal(journal) {}
    // Ints come before longs, each list in brackets even when empty, as in "n handle 2 event 999
    // [] []".
    ndk::ScopedAStatus NotifyDRUVOEvent(const druvo::DRUVOClientHandleType& handle,
                                        const druvo::DRUVOServiceResult& result) override {
        journal->add(name + " handle " + std::to_string(handle.handle) + " event " +
                     std::to_string(result.eventCode) + " " +
                     host::device::formatList(result.intValues) + " " +
                     host::device::formatList(result.longValues));
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string name;
    Journal* journal;
};

class MotionListener : public motion::BnMotionCallback {
  public:
    MotionListener(std::string name, Journal* journal) : name(std::move(name)), journal(journal) {}
    ndk::ScopedAStatus onMotionupdated(const motion::Motions_event_t& event) override {
        journal->add(name + " motion " + std::to_string(event.motionType) + " " +
                     host::device::formatList(event.motionData));
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::string name;
    Journal* journal;
};

// A death link on a service binder, counting its notifications. It runs check, if given, inside
// the notification.
class DeathWatch {
  public:
    explicit DeathWatch(ndk::SpAIBinder binder)
        : binder(std::move(binder)), recipient(AIBinder_DeathRecipient_new(&DeathWatch::died)) {}
    ~DeathWatch() { AIBinder_DeathRecipient_delete(recipient); }
    // The link's cookie is this object's address and the destructor deletes the recipient, so a
    // copy would not be linked and would delete the recipient twice.
    DeathWatch(const DeathWatch&) = delete;
    DeathWatch& operator=(const DeathWatch&) = delete;

    // The object must stay alive while linked, since died() gets it back through the cookie.
    binder_status_t link() { return AIBinder_linkToDeath(binder.get(), recipient, this); }
    int deaths() const {
        std::lock_guard<std::mutex> lock(mutex);
        return deathsSeen;
    }
    // What the service manager had under service when the notification arrived.
    void checkOnDeath(Service service) {
        // Call this before the service can die, because died() reads both fields without taking
        // the mutex.
        check = service;
        checking = true;
    }
    ndk::SpAIBinder seenOnDeath() const {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

  private:
    static void died(void* cookie) {
        auto* self = static_cast<DeathWatch*>(cookie);
        ndk::SpAIBinder seen;
        // Looked up before locking, so the mutex is not held during a call to the service manager.
        if (self->checking) seen = lookUp(self->check);
        std::lock_guard<std::mutex> lock(self->mutex);
        // The count and the binder change under one lock, so a reader who sees the new count also
        // finds the matching binder.
        ++self->deathsSeen;
        self->seen = seen;
    }

    // Holds a reference for as long as the watch exists, because a death link is lost once the
    // last local reference to the remote binder goes.
    ndk::SpAIBinder binder;
    AIBinder_DeathRecipient* recipient;
    mutable std::mutex mutex;
    int deathsSeen = 0;
    bool checking = false;
    Service check = Service::Ao;
    // Null can mean that no check was asked for, that no death has arrived yet, or that nothing
    // was registered at the time.
    ndk::SpAIBinder seen;
};

}  // namespace vok::test
