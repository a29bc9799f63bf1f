// Watches the mutex calls that libVokAoClient.so makes itself, by pointing its GOT entries for
// pthread_mutex_lock and pthread_mutex_unlock at counting wrappers. Only the library's own calls
// are seen; the binder layer and the tests lock as usual.
#pragma once

#include <cstdint>
#include <functional>

namespace vok::test::locks {

// Redirects the library's entries; call after every dlopen (with RTLD_NOW) of the library.
// False if the library makes no such calls or its tables could not be read.
bool watch(void* handle);

// Lock calls the library has made since the program started.
uint64_t lockCalls();
// Mutexes the library holds right now: lock calls returned minus unlock calls.
int64_t held();
// Blocks until a thread other than the caller is inside a lock call of the library that has not
// returned yet (it waits for a lock the library holds elsewhere), or until finished() is true;
// whoever makes finished() true calls wake().
void waitForBlockedLocker(const std::function<bool()>& finished);
void wake();

}  // namespace vok::test::locks
