// A small AO service and listener for exercising the binder layer across processes.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/BnAOService.h>
#include <aidl/vendor/zantu/hardware/aoservice/BnAOServiceListener.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace binder_test {

using aidl::vendor::zantu::hardware::aoservice::BnAOService;
using aidl::vendor::zantu::hardware::aoservice::BnAOServiceListener;
using aidl::vendor::zantu::hardware::aoservice::IAOService;
using aidl::vendor::zantu::hardware::aoservice::IAOServiceListener;
using aidl::vendor::zantu::hardware::aoservice::PipelineHidlResult;

// BinderWorldTest declares this name, startService() registers under it by default and
// lookUpBinder() asks for it, so all three must keep using the same string.
inline const std::string kAoInstance = std::string(IAOService::descriptor) + "/default";

// Where a call ran: which simulated process and which thread.
struct Place {
    host::binder::ProcessHandle process;
    std::thread::id thread;
};

// Must be called inside the method being observed, since both values are read from the calling
// thread at that moment.
inline Place here() {
    return Place{host::binder::currentProcess(), std::this_thread::get_id()};
}

// A service whose methods mostly record what reached them, with one that can be held open and one
// that returns chosen errors. Tests read the public fields directly and should take mutex while
// calls may still be running.
class TestAoService : public BnAOService {
  public:
    ndk::ScopedAStatus init(const std::string& initParam, int32_t* ret) override {
        // Answers with the length of initParam, so "abc" gives 3 and an empty string gives 0,
        // which lets a caller check that the string arrived whole.
        std::lock_guard<std::mutex> lock(mutex);
        lastPlace = here();
        *ret = static_cast<int32_t>(initParam.size());
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus registerListener(const std::shared_ptr<IAOServiceListener>& l,
                                        int32_t pipelineId, int32_t, int32_t,
                                        int32_t* ret) override {
        {
            // The lock ends with this block, before onError below. A listener that calls back into
            // a method taking mutex, such as unregisterListener, would otherwise deadlock. A null
            // or repeated listener is stored like any other.
            std::lock_guard<std::mutex> lock(mutex);
            listeners.push_back(l);
        }
        // Calls the new listener back before answering, as a nested call.
        if (callBack && l != nullptr) l->onError(pipelineId);
        *ret = 0;
        return ndk::ScopedAStatus::ok();
    }
    // Blocks until released, to hold a transaction in flight.
    ndk::ScopedAStatus registerPipelineWithParams(int32_t, const std::string&,
                                                  int32_t* ret) override {
        // A unique_lock, because the wait below must give up mutex while it blocks; otherwise
        // waitEntered() and release() could never get in.
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The predicate also covers a release() that came first: released stays true, so this and
        // later calls pass straight through.
        changed.wait(lock, [this] { return released; });
        *ret = 0;
        return ndk::ScopedAStatus::ok();
    }
    // The command picks the outcome: "fail" gives an exception status, "specific" a
    // service-specific error with code 7, and anything else succeeds with 5 in *ret. The two error
    // paths leave *ret unwritten.
    ndk::ScopedAStatus runCommandWithParams(const std::string& command, const std::string&,
                                            int32_t* ret) override {
        if (command == "fail") return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_STATE);
        if (command == "specific") return ndk::ScopedAStatus::fromServiceSpecificError(7);
        *ret = 5;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus unregisterListener(int32_t, int32_t, int32_t* ret) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The ids are ignored and the whole list goes: after two registrations, one call leaves
        // none.
        listeners.clear();
        *ret = 0;
        return ndk::ScopedAStatus::ok();
    }

    // Call this after starting registerPipelineWithParams on another thread and before release().
    // Once it returns, the call is known to be inside the service.
    void waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    // Atomic because registerListener reads it after letting go of mutex.
    std::atomic<bool> callBack{false};
    // Guards entered, released, lastPlace and listeners.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    Place lastPlace;
    std::vector<std::shared_ptr<IAOServiceListener>> listeners;
};

class TestListener : public BnAOServiceListener {
  public:
    // The counter is borrowed and must outlive the listener; null turns counting off.
    explicit TestListener(std::atomic<int>* destroyed = nullptr) : destroyed(destroyed) {}
    ~TestListener() override {
        // Runs when the last reference goes, so the count shows whether something still holds the
        // listener.
        if (destroyed != nullptr) ++*destroyed;
    }
    ndk::ScopedAStatus onError(int32_t errcode) override {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(errcode);
        lastPlace = here();
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus onPipelineDone(const PipelineHidlResult& result) override {
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(result.resultData);
        lastPlace = here();
        return ndk::ScopedAStatus::ok();
    }

    std::atomic<int>* destroyed;
    // Guards errors, results and lastPlace, since callbacks may arrive on a binder thread while
    // the test reads them.
    std::mutex mutex;
    std::vector<int32_t> errors;
    std::vector<std::string> results;
    Place lastPlace;
};

// Lets n threads in at once and holds them until released; records the most inside at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int peak = 0;
    bool open = false;

    void enter() {
        std::unique_lock<std::mutex> lock(mutex);
        // Peak only grows: three threads held together leave it at 3, even after inside has
        // dropped back to 0.
        peak = std::max(peak, ++inside);
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        // The wait returns with the lock held again, so this decrement is guarded too.
        --inside;
    }
    // Call before release(): once the gate is open threads leave again, inside may never reach n,
    // and this would block for good.
    void waitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inside >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// A service process running a TestAoService registered under the AO instance name.
struct RunningService {
    host::binder::ProcessHandle process;
    std::shared_ptr<TestAoService> service;
};

inline RunningService startService(const std::string& instance = kAoInstance) {
    RunningService running;
    running.process = host::binder::createProcess("ao");
    // Creation and registration both run as the new process, so the service belongs to it and not
    // to the host.
    host::binder::runInProcess(running.process, [&] {
        running.service = ndk::SharedRefBase::make<TestAoService>();
        [[maybe_unused]] binder_exception_t added =
                AServiceManager_addService(running.service->asBinder().get(), instance.c_str());
    });
    return running;
}

// A fresh binder world for each test: the host pool runs, the AO instance is declared, and
// reset() afterwards forgets every process, registration and hook.
// A raw class whose objects answer every call with STATUS_OK: for parcels and references.
inline const AIBinder_Class* plainClass() {
    // Defined once, so each caller gets the same pointer; the NDK compares classes by pointer, not
    // just by descriptor. The object's user data is the args pointer itself and nothing is freed
    // on destruction, so its owner remains the caller of AIBinder_new.
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "test.IPlain", [](void* args) { return args; }, [](void*) {},
            [](AIBinder*, transaction_code_t, const AParcel*, AParcel*) -> binder_status_t {
                return STATUS_OK;
            });
    return clazz;
}

class BinderWorldTest : public ::testing::Test {
  protected:
    // Once per suite, while SetUp and TearDown run around each test.
    static void SetUpTestSuite() { ABinderProcess_startThreadPool(); }
    void SetUp() override { host::binder::declareInstance(kAoInstance); }
    // A fixture that holds proxies or recipients should drop them before calling this, as
    // UnlinkedTest does.
    void TearDown() override { host::binder::reset(); }

    static ndk::SpAIBinder lookUpBinder() {
        // checkService returns a reference the caller owns, and SpAIBinder adopts it without
        // adding another. It does not wait for a service to appear.
        return ndk::SpAIBinder(AServiceManager_checkService(kAoInstance.c_str()));
    }
    static std::shared_ptr<IAOService> lookUp() { return IAOService::fromBinder(lookUpBinder()); }
};

}  // namespace binder_test
