// Host stand-in for the NDK's C++ interface base classes.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ndk {

// Base of every binder object owned through std::shared_ptr and reachable from a raw pointer.
// It adopts itself into shared ownership once, at its first ref(), and a device asserts in its
// destructor when that never happened or when it is still owned (destroyed behind its owners).
class SharedRefBase {
  public:
    SharedRefBase() = default;
    virtual ~SharedRefBase() {
        std::call_once(flagThis, [] {
            internal::hostAbort("ndk::SharedRefBase::~SharedRefBase",
                                "no ref created during lifetime");
        });
        if (ref() != nullptr) {
            internal::hostAbort("ndk::SharedRefBase::~SharedRefBase",
                                "destructed but still able to lock weak_ptr: is this object "
                                "double-owned?");
        }
    }
    SharedRefBase(const SharedRefBase&) = delete;
    SharedRefBase& operator=(const SharedRefBase&) = delete;

    // A shared reference to this object. The first call adopts it; once its last owner has let
    // go, this is empty, and nothing adopts it again.
    std::shared_ptr<SharedRefBase> ref() {
        std::shared_ptr<SharedRefBase> self = weakThis.lock();
        std::call_once(flagThis, [&] {
            self = std::shared_ptr<SharedRefBase>(this);
            weakThis = self;
        });
        return self;
    }

    template <typename CHILD>
    std::shared_ptr<CHILD> ref() {
        return std::static_pointer_cast<CHILD>(ref());
    }

    // The way to create one: the object is owned by shared references from the start.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        T* t = new T(std::forward<Args>(args)...);
        return t->template ref<T>();
    }

    static void operator delete(void* p) { std::free(p); }

  private:
    // As on a device (API level 30 on): only make() creates one.
    static void* operator new(size_t size) { return std::malloc(size); }

    std::once_flag flagThis;
    std::weak_ptr<SharedRefBase> weakThis;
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
    std::mutex mutex;
    ScopedAIBinder_Weak weakBinder;
};

// Base of the generated proxies: holds the remote binder.
template <typename INTERFACE>
class BpCInterface : public INTERFACE {
  public:
    explicit BpCInterface(const SpAIBinder& binder) : remote(binder) {}
    ~BpCInterface() override = default;

    SpAIBinder asBinder() final { return remote; }
    bool isRemote() final { return AIBinder_isRemote(remote.get()); }

  private:
    SpAIBinder remote;
};

template <typename INTERFACE>
SpAIBinder BnCInterface<INTERFACE>::asBinder() {
    std::lock_guard<std::mutex> guard(mutex);
    SpAIBinder binder;
    if (weakBinder.get() != nullptr) binder = weakBinder.promote();
    if (binder.get() == nullptr) {
        binder = createBinder();
        weakBinder.set(AIBinder_Weak_new(binder.get()));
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

// std::make_shared and std::make_unique of a SharedRefBase would own it twice (their own
// control block, and the one its first ref() makes): as on a device, they do not compile. Only
// complete types are tested, as std::is_base_of needs them.
namespace ndk::internal {

template <typename T, typename = void>
struct IsCompleteType : std::false_type {};
template <typename T>
struct IsCompleteType<T, decltype(void(sizeof(T)))> : std::true_type {};

}  // namespace ndk::internal

namespace std {

template <typename T, typename... Args,
          std::enable_if_t<ndk::internal::IsCompleteType<T>::value, bool> = true,
          std::enable_if_t<std::is_base_of<ndk::SharedRefBase, T>::value, bool> = true>
shared_ptr<T> make_shared(Args...) {
    static_assert(!std::is_base_of<ndk::SharedRefBase, T>::value,
                  "use ndk::SharedRefBase::make<T>(...), not std::make_shared");
}

template <typename T, typename... Args,
          std::enable_if_t<ndk::internal::IsCompleteType<T>::value, bool> = true,
          std::enable_if_t<std::is_base_of<ndk::SharedRefBase, T>::value, bool> = true>
unique_ptr<T> make_unique(Args...) {
    static_assert(!std::is_base_of<ndk::SharedRefBase, T>::value,
                  "use ndk::SharedRefBase::make<T>(...), not std::make_unique");
}

}  // namespace std
