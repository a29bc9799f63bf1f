// Host stand-in for the NDK's C++ interface base classes.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>

#include <memory>
#include <mutex>
#include <utility>

namespace ndk {

// Base of every object owned through std::shared_ptr and reachable from a raw pointer.
class SharedRefBase {
  public:
    SharedRefBase() = default;
    virtual ~SharedRefBase() = default;
    SharedRefBase(const SharedRefBase&) = delete;
    SharedRefBase& operator=(const SharedRefBase&) = delete;

    // An object created with plain new (the generated proxies) joins shared ownership here.
    template <typename T = SharedRefBase>
    std::shared_ptr<T> ref() {
        std::shared_ptr<SharedRefBase> self = mThis.lock();
        if (self == nullptr) {
            self.reset(this);
            mThis = self;
        }
        return std::static_pointer_cast<T>(self);
    }

    // The usual way to create one: the object is owned by shared references from the start.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        T* t = new T(std::forward<Args>(args)...);
        return t->template ref<T>();
    }

  private:
    std::weak_ptr<SharedRefBase> mThis;
};

// Common base of every binder interface.
class ICInterface : public SharedRefBase {
  public:
    ICInterface() = default;
    ~ICInterface() override = default;

    virtual SpAIBinder asBinder() = 0;
    virtual bool isRemote() = 0;
    virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) {
        return STATUS_OK;
    }
    virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/,
                                               const char** /*argv*/, uint32_t /*argc*/) {
        return STATUS_OK;
    }

    // The local interface behind a binder of this process, or null for a proxy.
    static std::shared_ptr<ICInterface> asInterface(AIBinder* binder);

    // Defines a binder class whose local objects hold a reference to their ICInterface.
    static AIBinder_Class* defineClass(const char* interfaceDescriptor,
                                       AIBinder_Class_onTransact onTransact);

  private:
    struct Holder {
        std::shared_ptr<ICInterface> interface;
    };
    static void* onCreate(void* args);
    static void onDestroy(void* userData);
};

// Base of the generated service stubs: owns the local binder lazily.
template <typename INTERFACE>
class BnCInterface : public INTERFACE {
  public:
    BnCInterface() = default;
    ~BnCInterface() override = default;

    SpAIBinder asBinder() final;
    bool isRemote() final { return false; }

  protected:
    virtual SpAIBinder createBinder() = 0;

  private:
    std::mutex mMutex;
    ScopedAIBinder_Weak mWeakBinder;
};

// Base of the generated proxies: holds the remote binder.
template <typename INTERFACE>
class BpCInterface : public INTERFACE {
  public:
    explicit BpCInterface(const SpAIBinder& binder) : mBinder(binder) {}
    ~BpCInterface() override = default;

    SpAIBinder asBinder() final { return mBinder; }
    bool isRemote() final { return AIBinder_isRemote(mBinder.get()); }

  private:
    SpAIBinder mBinder;
};

template <typename INTERFACE>
SpAIBinder BnCInterface<INTERFACE>::asBinder() {
    std::lock_guard<std::mutex> guard(mMutex);
    SpAIBinder binder;
    if (mWeakBinder.get() != nullptr) binder = mWeakBinder.promote();
    if (binder.get() == nullptr) {
        binder = createBinder();
        mWeakBinder.set(AIBinder_Weak_new(binder.get()));
    }
    return binder;
}

inline std::shared_ptr<ICInterface> ICInterface::asInterface(AIBinder* binder) {
    if (binder == nullptr || AIBinder_isRemote(binder)) return nullptr;
    void* userData = AIBinder_getUserData(binder);
    if (userData == nullptr) return nullptr;
    return static_cast<Holder*>(userData)->interface;
}

inline AIBinder_Class* ICInterface::defineClass(const char* interfaceDescriptor,
                                                AIBinder_Class_onTransact onTransact) {
    return AIBinder_Class_define(interfaceDescriptor, onCreate, onDestroy, onTransact);
}

inline void* ICInterface::onCreate(void* args) {
    auto* self = static_cast<ICInterface*>(args);
    return new Holder{self->ref<ICInterface>()};
}

inline void ICInterface::onDestroy(void* userData) {
    delete static_cast<Holder*>(userData);
}

}  // namespace ndk
