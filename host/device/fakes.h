// The four fake vendor services. Each runs in a process of its own: a simulated one of the host
// layer (device.cpp) or a real one on Android 14's own binder (realbinder/services); its
// operations run on that process's binder threads and its callbacks are sent from there. What
// differs between the two is behind FakeSite.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/BnAOService.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/BnBiometricsFaceRecognize.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/BnDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/BnMotion.h>
#include <host/services.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::device::internal {

// Where a fake runs: its record of calls, its callbacks' names, the settings that outlive an
// instance, and its process's death and threads.
class FakeSite {
  public:
    virtual ~FakeSite() = default;

    virtual void recordCall(ServiceCall call) = 0;
    // "L<n>" for a callback binder the service received, "null" for none.
    virtual std::string callbackName(const AIBinder* callback) = 0;
    virtual std::optional<std::vector<int32_t>> druvoCapabilities() const = 0;
    virtual int64_t druvoHandleStart() const = 0;
    // Disarms and returns the kill trap armed for the call (its hold flag), if any.
    virtual std::optional<bool> takeKillTrap(Service service, const std::string& operation) = 0;
    // The process dies, on the calling thread's return at the latest; with hold its death
    // notifications are kept back where the platform can hold them.
    virtual void die(bool hold) = 0;
    // Runs fn on a thread of the process; false if it cannot run.
    virtual bool runInProcess(std::function<void()> fn) = 0;
};

// What the four fakes share: the record of calls and the answer table.
class FakeService {
  public:
    virtual ~FakeService() = default;
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    Service service() const { return kind; }
    virtual ndk::SpAIBinder binder() = 0;
    bool setAnswer(const std::string& operation, Answer answer);
    bool resetAnswer(const std::string& operation);
    // Whether a kept callback is called back before its registration is answered.
    void setNested(bool on);

  protected:
    FakeService(std::shared_ptr<FakeSite> site, Service service);

    // Records the call and returns how to answer it.
    Answer receive(const std::string& operation, std::string args);
    // The status for answer; an OK answer's value goes to *result.
    static ndk::ScopedAStatus reply(const Answer& answer, int32_t* result);
    static bool accepted(const Answer& answer) {
        return answer.kind == Answer::Kind::Value && answer.value == 0;
    }
    bool nested() const;
    // A placeholder operation: recorded, answered OK 0.
    ndk::ScopedAStatus reserved(const char* operation, int32_t* result);
    std::string callbackName(const ndk::SpAIBinder& callback);
    // Runs fn on a binder thread of this service's process, after every callback posted
    // before it: one at a time, so callbacks arrive in the order they were asked for.
    bool post(std::function<void()> fn);

    const std::shared_ptr<FakeSite> site;
    mutable std::mutex stateMutex;

  private:
    // Shared with the posted drainer, which may outlive the fake.
    struct CallbackQueue {
        std::mutex mutex;
        std::deque<std::function<void()>> items;
        bool draining = false;
    };

    const Service kind;
    const std::shared_ptr<CallbackQueue> kept = std::make_shared<CallbackQueue>();
    std::map<std::string, Answer> answers;
    bool nestedOn = false;
};

// The override of an interface's placeholder operation reservedN, the one way the fakes write
// one.
#define VOK_FAKE_RESERVED(n)                                         \
    ndk::ScopedAStatus reserved##n(int32_t* _aidl_return) override { \
        return reserved("reserved" #n, _aidl_return);                \
    }

namespace ao = aidl::vendor::zantu::hardware::aoservice;
namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;
namespace motion = aidl::vendor::zantu::hardware::motion;
namespace face = aidl::vendor::zantu::hardware::biometrics::kvfacerecognize;

class FakeAo : public ao::BnAOService, public FakeService {
  public:
    explicit FakeAo(std::shared_ptr<FakeSite> site) : FakeService(std::move(site), Service::Ao) {}
    ndk::SpAIBinder binder() override { return asBinder(); }

    ndk::ScopedAStatus init(const std::string& in_initParam, int32_t* _aidl_return) override;
    ndk::ScopedAStatus registerListener(const std::shared_ptr<ao::IAOServiceListener>& in_listener,
                                        int32_t in_pipelineId, int32_t in_listenerId,
                                        int32_t in_listenerParam, int32_t* _aidl_return) override;
    ndk::ScopedAStatus registerPipelineWithParams(int32_t in_pipelineId,
                                                  const std::string& in_parameter,
                                                  int32_t* _aidl_return) override;
    ndk::ScopedAStatus runCommandWithParams(const std::string& in_command,
                                            const std::string& in_params,
                                            int32_t* _aidl_return) override;
    ndk::ScopedAStatus unregisterListener(int32_t in_pipelineId, int32_t in_listenerId,
                                          int32_t* _aidl_return) override;

    int done(int32_t pipelineId, int32_t resultValue, const std::string& resultData);
    int error(int32_t pipelineId, int32_t errcode);
    std::vector<std::string> listeners(int32_t pipelineId) const;

  private:
    struct Listener {
        int32_t pipelineId;
        int32_t listenerId;
        std::string name;
        std::shared_ptr<ao::IAOServiceListener> listener;
    };
    std::vector<std::shared_ptr<ao::IAOServiceListener>> listenersOf(int32_t pipelineId) const;

    std::vector<Listener> kept;  // in registration order
};

class FakeDruvo : public druvo::BnDRUVOService, public FakeService {
  public:
    explicit FakeDruvo(std::shared_ptr<FakeSite> site)
        : FakeService(site, Service::Druvo), nextHandle(site->druvoHandleStart()) {}
    ndk::SpAIBinder binder() override { return asBinder(); }

    ndk::ScopedAStatus getCapabilities(std::vector<druvo::DRUVOCapability>* _aidl_return) override;
    ndk::ScopedAStatus registerClient(
            const std::shared_ptr<druvo::IDRUVOServiceCallBack>& in_callback, int32_t in_clientType,
            const std::string& in_param, druvo::DRUVOClientHandleType* out_handle,
            int32_t* _aidl_return) override;
    ndk::ScopedAStatus sendCommonData(int32_t in_firstValue, int32_t in_secondValue,
                                      int32_t* _aidl_return) override;
    ndk::ScopedAStatus unregisterClient(const druvo::DRUVOClientHandleType& in_handle,
                                        int32_t* _aidl_return) override;

    void setNextHandle(int64_t handle);
    int event(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
              const std::vector<int64_t>& longValues);
    std::vector<DruvoClient> clients() const;

  private:
    struct Client {
        DruvoClient info;
        std::shared_ptr<druvo::IDRUVOServiceCallBack> callback;
    };
    int64_t nextHandle;
    std::map<int64_t, Client> kept;
};

class FakeMotion : public motion::BnMotion, public FakeService {
  public:
    explicit FakeMotion(std::shared_ptr<FakeSite> site)
        : FakeService(std::move(site), Service::Motion) {}
    ndk::SpAIBinder binder() override { return asBinder(); }

    VOK_FAKE_RESERVED(1)
    VOK_FAKE_RESERVED(2)
    VOK_FAKE_RESERVED(3)
    VOK_FAKE_RESERVED(4)
    ndk::ScopedAStatus registerCallback(const std::shared_ptr<motion::IMotionCallback>& in_callback,
                                        int32_t* _aidl_return) override;
    VOK_FAKE_RESERVED(6)
    ndk::ScopedAStatus startMotionReco(int32_t in_recoMotion, int32_t in_arg1, int32_t in_arg2,
                                       int32_t* _aidl_return) override;
    ndk::ScopedAStatus stopMotionReco(int32_t in_recoMotion, int32_t* _aidl_return) override;
    VOK_FAKE_RESERVED(9)
    ndk::ScopedAStatus sendInfoToMotion(int32_t in_recoMotion, const std::vector<int32_t>& in_info,
                                        int32_t* _aidl_return) override;

    int event(int32_t motionType, const std::vector<int32_t>& motionData);
    std::vector<std::string> callbacks() const;

  private:
    std::vector<std::pair<std::string, std::shared_ptr<motion::IMotionCallback>>> kept;
};

class FakeFace : public face::BnBiometricsFaceRecognize, public FakeService {
  public:
    explicit FakeFace(std::shared_ptr<FakeSite> site)
        : FakeService(std::move(site), Service::Face) {}
    ndk::SpAIBinder binder() override { return asBinder(); }

    ndk::ScopedAStatus sendCommand(int32_t in_command, const std::vector<uint8_t>& in_data,
                                   int32_t* _aidl_return) override;
    // The interface's placeholders, declared before sendCommand there.
    VOK_FAKE_RESERVED(1)
    VOK_FAKE_RESERVED(2)
    VOK_FAKE_RESERVED(3)
    VOK_FAKE_RESERVED(4)
    VOK_FAKE_RESERVED(5)
    VOK_FAKE_RESERVED(6)
    VOK_FAKE_RESERVED(7)
    VOK_FAKE_RESERVED(8)
    VOK_FAKE_RESERVED(9)
    VOK_FAKE_RESERVED(10)
    VOK_FAKE_RESERVED(11)
    VOK_FAKE_RESERVED(12)
    VOK_FAKE_RESERVED(13)
    VOK_FAKE_RESERVED(14)
    VOK_FAKE_RESERVED(15)

    std::vector<std::pair<int32_t, std::vector<uint8_t>>> commands() const;

  private:
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> received;
};

#undef VOK_FAKE_RESERVED

// A new fake of service, created on the calling thread (a thread of its process).
std::shared_ptr<FakeService> makeFake(Service service, std::shared_ptr<FakeSite> site);

// A binder of an interface none of the four clients knows, created in the calling process.
ndk::SpAIBinder makeImpostorBinder();

}  // namespace host::device::internal
