// The clients' locks: a default POSIX mutex held through a scoped guard, annotated so that Clang's
// -Wthread-safety checks every access to the state a lock guards.
#pragma once

#include <pthread.h>

#include <atomic>

#if defined(__clang__)
#define VOK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VOK_THREAD_ANNOTATION(x)
#endif

#define VOK_CAPABILITY(x) VOK_THREAD_ANNOTATION(capability(x))
#define VOK_SCOPED_CAPABILITY VOK_THREAD_ANNOTATION(scoped_lockable)
#define VOK_GUARDED_BY(x) VOK_THREAD_ANNOTATION(guarded_by(x))
#define VOK_REQUIRES(...) VOK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VOK_EXCLUDES(...) VOK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VOK_ACQUIRE(...) VOK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VOK_RELEASE(...) VOK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace vok {

// Non-recursive, default attributes. It remembers its holder so that an entry point reached
// again on the holding thread (a callable run inside a nested binder call) can refuse instead of
// deadlocking.
class VOK_CAPABILITY("mutex") Mutex {
  public:
    Mutex() { pthread_mutex_init(&mMutex, nullptr); }
    ~Mutex() { pthread_mutex_destroy(&mMutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() VOK_ACQUIRE() {
        pthread_mutex_lock(&mMutex);
        mOwner.store(pthread_self(), std::memory_order_relaxed);
        mHeld.store(true, std::memory_order_release);
    }
    void Unlock() VOK_RELEASE() {
        mHeld.store(false, std::memory_order_relaxed);
        pthread_mutex_unlock(&mMutex);
    }
    // Only the holder can see true: other threads see another owner or no holder.
    bool HeldByCurrentThread() const {
        return mHeld.load(std::memory_order_acquire) &&
               pthread_equal(mOwner.load(std::memory_order_relaxed), pthread_self()) != 0;
    }

  private:
    pthread_mutex_t mMutex;
    std::atomic<bool> mHeld{false};
    std::atomic<pthread_t> mOwner{};
};

class VOK_SCOPED_CAPABILITY MutexGuard {
  public:
    explicit MutexGuard(Mutex& mutex) VOK_ACQUIRE(mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~MutexGuard() VOK_RELEASE() { mMutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    Mutex& mMutex;
};

}  // namespace vok
