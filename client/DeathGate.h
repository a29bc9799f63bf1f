// What keeps a service's death from starting a recovery once the library has begun to unload:
// the client's lock and records are about to go. The unload waits for a recovery already
// running. A gate is constant-initialised and never destroyed, so a death that binder delivers
// later in the unload, before the wrapper's destruction unlinks it, still finds it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <type_traits>

namespace vok {

class DeathGate {
  public:
    constexpr DeathGate() = default;
    DeathGate(const DeathGate&) = delete;
    DeathGate& operator=(const DeathGate&) = delete;

    // Held while a death is handled; false once the gate is closed.
    class Pass {
      public:
        explicit Pass(DeathGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return entered; }

      private:
        DeathGate& gate;
        bool entered;
    };

    // Lets no death in any more and waits for those inside. At unload, before the client's lock
    // and records go.
    void Close();

  private:
    void Leave();

    // The flag and the count are atomics, so that an unload with no death under way takes no
    // lock; the lock and the condition are plain POSIX objects with static initialisers, used
    // only while a close waits, with nothing to destroy.
    std::atomic<bool> closed{false};
    std::atomic<int> inside{0};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t left = PTHREAD_COND_INITIALIZER;
};

static_assert(std::is_trivially_destructible_v<DeathGate>, "nothing to destroy at unload");

}  // namespace vok
