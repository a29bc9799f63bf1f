// Host stand-in for the NDK's RAII helpers around binder handles, shaped as the real header:
// SpAIBinder copies and never moves, a resource is destroyed even when it holds nothing, and a
// null status is not OK while its getters dereference it.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>

#include <cstddef>
#include <string>

namespace ndk {

namespace internal {

// Host only: where the real header's inline code ends the process (its __assert), this ends it,
// naming the call and the rule on standard error.
[[noreturn]] void hostAbort(const char* call, const char* rule);

}  // namespace internal

// One strong reference to an AIBinder. There is no move and no release(): std::move copies, and
// the source keeps its reference.
class SpAIBinder {
  public:
    SpAIBinder() = default;
    // Adopts a reference the caller already owns.
    explicit SpAIBinder(AIBinder* binder) : object(binder) {}
    SpAIBinder(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    SpAIBinder(const SpAIBinder& other) { *this = other; }
    ~SpAIBinder() { set(nullptr); }
    SpAIBinder& operator=(const SpAIBinder& other) {
        if (this == &other) return *this;
        AIBinder_incStrong(other.object);
        set(other.object);
        return *this;
    }

    // Drops the held reference, then adopts binder's. Dropping it may run the object's
    // destructor; one that changes this very pointer meanwhile is a race, and ends the process.
    void set(AIBinder* binder) {
        AIBinder* volatile const& held = object;
        AIBinder* old = held;
        if (old != nullptr) AIBinder_decStrong(old);
        if (held != old) {
            internal::hostAbort("ndk::SpAIBinder::set",
                                "Race detected: the pointer changed while its old reference was "
                                "dropped");
        }
        object = binder;
    }

    AIBinder* get() const { return object; }
    // Raw access for out-parameters and for code that passes the handle on, as generated
    // proxies do with their parcels; it neither releases nor resets what is held.
    AIBinder** getR() { return &object; }

    bool operator==(const SpAIBinder& rhs) const { return get() == rhs.get(); }
    bool operator!=(const SpAIBinder& rhs) const { return get() != rhs.get(); }
    bool operator<(const SpAIBinder& rhs) const { return get() < rhs.get(); }
    bool operator<=(const SpAIBinder& rhs) const { return get() <= rhs.get(); }
    bool operator>(const SpAIBinder& rhs) const { return get() > rhs.get(); }
    bool operator>=(const SpAIBinder& rhs) const { return get() >= rhs.get(); }

  private:
    AIBinder* object = nullptr;
};

namespace impl {

// Owns one handle of type T, freed by Destroy, which accepts Default as well.
template <typename T, void (*Destroy)(T), T Default>
class ScopedAResource {
  public:
    explicit ScopedAResource(T t = Default) : held(t) {}
    ~ScopedAResource() { set(Default); }
    ScopedAResource(const ScopedAResource&) = delete;
    ScopedAResource& operator=(const ScopedAResource&) = delete;
    ScopedAResource(ScopedAResource&& other) noexcept : held(other.held) { other.held = Default; }
    // No check for a move into itself: that destroys the resource and leaves Default.
    ScopedAResource& operator=(ScopedAResource&& other) noexcept {
        set(other.held);
        other.held = Default;
        return *this;
    }

    // Destroys what is held, whatever it is, then takes t.
    void set(T t) {
        Destroy(held);
        held = t;
    }
    T get() const { return held; }
    // The handle, no longer owned: dropping it leaks it.
    [[nodiscard]] T release() {
        T t = held;
        held = Default;
        return t;
    }
    // Raw access, as for SpAIBinder::getR(): nothing is released.
    T* getR() { return &held; }

  private:
    T held;
};

}  // namespace impl

class ScopedAParcel : public impl::ScopedAResource<AParcel*, AParcel_delete, nullptr> {
  public:
    explicit ScopedAParcel(AParcel* parcel = nullptr) : ScopedAResource(parcel) {}
    ~ScopedAParcel() = default;
    ScopedAParcel(ScopedAParcel&&) = default;
    ScopedAParcel& operator=(ScopedAParcel&&) = default;

    bool operator==(const ScopedAParcel& rhs) const { return get() == rhs.get(); }
    bool operator!=(const ScopedAParcel& rhs) const { return get() != rhs.get(); }
    bool operator<(const ScopedAParcel& rhs) const { return get() < rhs.get(); }
    bool operator<=(const ScopedAParcel& rhs) const { return get() <= rhs.get(); }
    bool operator>(const ScopedAParcel& rhs) const { return get() > rhs.get(); }
    bool operator>=(const ScopedAParcel& rhs) const { return get() >= rhs.get(); }
};

class ScopedAStatus : public impl::ScopedAResource<AStatus*, AStatus_delete, nullptr> {
  public:
    explicit ScopedAStatus(AStatus* status = nullptr) : ScopedAResource(status) {}
    ~ScopedAStatus() = default;
    ScopedAStatus(ScopedAStatus&&) = default;
    ScopedAStatus& operator=(ScopedAStatus&&) = default;

    // A missing status is not OK. The other getters need one: they dereference it.
    bool isOk() const { return get() != nullptr && AStatus_isOk(get()); }
    binder_exception_t getExceptionCode() const { return AStatus_getExceptionCode(get()); }
    int32_t getServiceSpecificError() const { return AStatus_getServiceSpecificError(get()); }
    binder_status_t getStatus() const { return AStatus_getStatus(get()); }
    const char* getMessage() const { return AStatus_getMessage(get()); }
    std::string getDescription() const {
        const char* description = AStatus_getDescription(get());
        std::string result(description);
        AStatus_deleteDescription(description);
        return result;
    }

    static ScopedAStatus ok() { return ScopedAStatus(AStatus_newOk()); }
    static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
        return ScopedAStatus(AStatus_fromExceptionCode(exception));
    }
    static ScopedAStatus fromExceptionCodeWithMessage(binder_exception_t exception,
                                                      const char* message) {
        return ScopedAStatus(AStatus_fromExceptionCodeWithMessage(exception, message));
    }
    static ScopedAStatus fromServiceSpecificError(int32_t serviceSpecific) {
        return ScopedAStatus(AStatus_fromServiceSpecificError(serviceSpecific));
    }
    static ScopedAStatus fromServiceSpecificErrorWithMessage(int32_t serviceSpecific,
                                                             const char* message) {
        return ScopedAStatus(AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, message));
    }
    static ScopedAStatus fromStatus(binder_status_t status) {
        return ScopedAStatus(AStatus_fromStatus(status));
    }
};

class ScopedAIBinder_DeathRecipient
    : public impl::ScopedAResource<AIBinder_DeathRecipient*, AIBinder_DeathRecipient_delete,
                                   nullptr> {
  public:
    explicit ScopedAIBinder_DeathRecipient(AIBinder_DeathRecipient* recipient = nullptr)
        : ScopedAResource(recipient) {}
    ~ScopedAIBinder_DeathRecipient() = default;
    ScopedAIBinder_DeathRecipient(ScopedAIBinder_DeathRecipient&&) = default;
    ScopedAIBinder_DeathRecipient& operator=(ScopedAIBinder_DeathRecipient&&) = default;
};

class ScopedAIBinder_Weak
    : public impl::ScopedAResource<AIBinder_Weak*, AIBinder_Weak_delete, nullptr> {
  public:
    explicit ScopedAIBinder_Weak(AIBinder_Weak* weak = nullptr) : ScopedAResource(weak) {}
    ~ScopedAIBinder_Weak() = default;
    ScopedAIBinder_Weak(ScopedAIBinder_Weak&&) = default;
    ScopedAIBinder_Weak& operator=(ScopedAIBinder_Weak&&) = default;

    SpAIBinder promote() const { return SpAIBinder(AIBinder_Weak_promote(get())); }
};

}  // namespace ndk
