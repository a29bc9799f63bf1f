// client_bench --callgrind: each pair a fixed number of times between callgrind's client
// requests, instead of the benchmarks; scripts/bench --callgrind turns the dumps into a table.
#pragma once

#include "session.h"

namespace bench {

// Prints "calls N" and dumps "raw NAME", "lib NAME" and "quiet NAME" for every pair; returns
// the exit status (2 when built without valgrind's header).
int runCallgrind(Session& session);

}  // namespace bench
