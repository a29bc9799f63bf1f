#include "DeathGate.h"

namespace vok {
namespace {

class Locked {
  public:
    explicit Locked(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~Locked() { pthread_mutex_unlock(&mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    pthread_mutex_t& mutex;
};

}  // namespace

// A pass counts itself in before it looks at the flag, and a close sets the flag before it
// looks at the count: one of them always sees the other.
DeathGate::Pass::Pass(DeathGate& gate) : gate(gate), entered(true) {
    gate.inside.fetch_add(1);
    if (!gate.closed.load()) return;
    entered = false;
    gate.Leave();
}

DeathGate::Pass::~Pass() {
    if (entered) gate.Leave();
}

void DeathGate::Leave() {
    if (inside.fetch_sub(1) != 1 || !closed.load()) return;
    Locked locked(mutex);
    pthread_cond_broadcast(&left);
}

void DeathGate::Close() {
    closed.store(true);
    if (inside.load() == 0) return;
    Locked locked(mutex);
    while (inside.load() > 0) pthread_cond_wait(&left, &mutex);
}

}  // namespace vok
