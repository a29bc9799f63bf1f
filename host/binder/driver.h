// What the service manager needs from the simulated driver. Private to the layer.
#pragma once

#include <android/binder_ibinder.h>

#include <mutex>
#include <string>
#include <vector>

namespace host::binder {

class Process;

namespace internal {

// The one lock of the simulated world.
std::mutex& worldMutex();
Process* currentProcessRaw();
// With the lock held: a handle on binder's object for process, with a strong reference.
AIBinder* binderForLocked(AIBinder* binder, Process* process);
// With the lock held: the process that owns binder's object.
Process* nodeOwner(const AIBinder* binder);
bool processAlive(const Process* process);
// With the lock held: a look-up of instance returns binder (arms an interface-check hook).
void noteLookupLocked(const std::string& instance, AIBinder* binder);

}  // namespace internal

namespace detail {

// With the lock held: forgets the registrations of a dying process.
void dropRegistrationsOf(Process* process, std::vector<AIBinder*>* release);
// With the lock held: forgets every registration and every manifest entry.
void resetServiceManager(std::vector<AIBinder*>* release);

}  // namespace detail

}  // namespace host::binder
