// Host-only control of the replacement usleep() (target vok_pause). Never used by the library.
//
// Programs that link vok_pause define usleep() themselves and export it, so the library, which
// calls the ordinary usleep(), reaches this one. Each call is recorded, sleeps for MICROS times
// the time scale, and is traced (the simulated device traces it as sys usleep(MICROS) = 0).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace host::pause {

// Factor applied to every pause; 0 (the default) returns at once.
void setTimeScale(double scale);
double timeScale();

// Called on the pausing thread for every pause, before it sleeps; empty to remove.
using Observer = std::function<void(useconds_t micros)>;
void setObserver(Observer observer);

// Called on the pausing thread after each pause has slept, for the trace of platform calls;
// empty to remove.
void setTracer(Observer tracer);

// Runs action once, on the pausing thread, at the n-th pause from now (n >= 1), after the
// observer and before the sleep. A later call replaces an action not yet run.
void atPause(uint64_t n, std::function<void()> action);
// Drops an action not yet run.
void clearAction();

// Pauses since the program started.
uint64_t count();

}  // namespace host::pause
