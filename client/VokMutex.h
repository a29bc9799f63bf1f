// The clients' locks: a default POSIX mutex held through a scoped guard, annotated so that Clang's
// -Wthread-safety checks every access to the state a lock guards.
#pragma once

#include <pthread.h>

#include <atomic>
#include <type_traits>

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
#define VOK_RETURN_CAPABILITY(x) VOK_THREAD_ANNOTATION(lock_returned(x))

namespace vok {

// Non-recursive, default attributes. It remembers its holder so that an entry point reached
// again on the holding thread (a callable run inside a nested binder call) can refuse instead of
// deadlocking.
class VOK_CAPABILITY("mutex") Mutex {
  public:
    Mutex() { pthread_mutex_init(&mutex, nullptr); }
    ~Mutex() { pthread_mutex_destroy(&mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() VOK_ACQUIRE() {
        pthread_mutex_lock(&mutex);
        holder.store(pthread_self(), std::memory_order_relaxed);
    }
    void Unlock() VOK_RELEASE() {
        holder.store(kNoOwner, std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex);
    }
    // Only the holder can see itself here: it wrote its id last, and cleared it before it let go,
    // so relaxed loads suffice. Without a holder no thread id needs to be asked for.
    bool HeldByCurrentThread() const {
        const pthread_t owner = holder.load(std::memory_order_relaxed);
        return owner != kNoOwner && pthread_equal(owner, pthread_self()) != 0;
    }

  private:
    // No thread's id: glibc and bionic both use the address of the thread's own block.
    static constexpr pthread_t kNoOwner{};
    static_assert(std::is_integral_v<pthread_t>, "thread ids compared as numbers");

    pthread_mutex_t mutex;
    std::atomic<pthread_t> holder{kNoOwner};
};

class VOK_SCOPED_CAPABILITY MutexGuard {
  public:
    explicit MutexGuard(Mutex& mutex) VOK_ACQUIRE(mutex) : mutex(mutex) { mutex.Lock(); }
    ~MutexGuard() VOK_RELEASE() { mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    Mutex& mutex;
};

}  // namespace vok
