// Host stand-in for the NDK's binder thread pool API.
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <android/versioning.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

void ABinderProcess_startThreadPool(void);
bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
void ABinderProcess_joinThreadPool(void);

__END_DECLS
