// What keeps a service's death from starting a recovery once the library has begun to unload:
// the client's lock and records are about to go. The unload waits for a recovery already
// running. The gate itself is constant-initialised and never destroyed, so a death that binder
// delivers later in the unload, before the wrapper's destruction unlinks it, still finds it.
#pragma once

#include <pthread.h>

#include <atomic>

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

    // Closes its gate when destroyed. The last of a client's objects, so the first to go.
    class Closer {
      public:
        explicit Closer(DeathGate& gate) : gate(gate) {}
        ~Closer() { gate.Close(); }
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;

      private:
        DeathGate& gate;
    };

  private:
    // Lets no death in any more and waits for those inside.
    void Close();
    void Leave();

    // The flag and the count are atomics, so that an unload with no death under way takes no
    // lock; the lock and the condition are plain POSIX objects with static initialisers, used
    // only while a close waits, with nothing to destroy.
    std::atomic<bool> closed{false};
    std::atomic<int> inside{0};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t left = PTHREAD_COND_INITIALIZER;
};

}  // namespace vok
