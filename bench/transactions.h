// client_bench --transactions on Android 14's own binder: the transactions each side of every
// pair sends per call, as the kernel's binder driver counts them.
#pragma once

#include "target.h"

namespace bench {

// Prints one line per pair; returns the exit status: 1 when an entry point sends more than its
// raw call, or the driver's counts cannot be read (debugfs not mounted).
int countTransactions(Target& target);

}  // namespace bench
