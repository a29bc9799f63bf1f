// Host stand-in for the NDK's binder thread pool API.
#pragma once

#include <android/versioning.h>
#include <stdbool.h>
#include <stdint.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

// Starts one pool thread; binder adds up to the maximum more as they are needed.
void ABinderProcess_startThreadPool(void);
// The number of threads binder may add to the first. Aborts when it would shrink once the pool
// has started (the maximum is 15 until set).
bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
// True once ABinderProcess_startThreadPool has run in the process.
bool ABinderProcess_isThreadPoolStarted(void);
// The calling thread serves binder until the process ends. On its own it does not start the
// pool: no more threads are added.
void ABinderProcess_joinThreadPool(void);

__END_DECLS
