// Paired/NAME: an entry point and the equivalent raw proxy call alternate in one loop, each
// timed on its own; ratio = library / raw, so machine noise cancels.
#pragma once

#include <functional>
#include <vector>

#include "target.h"

namespace bench {

// One entry point and its raw equivalent. before and after run untimed around each timed call,
// so that a registration is undone and the services' state stays the same size.
struct Pair {
    const char* name;
    std::function<void()> lib;
    std::function<void()> raw;
    std::function<void()> libBefore;
    std::function<void()> libAfter;
    std::function<void()> rawBefore;
    std::function<void()> rawAfter;
};

// Every entry point, in the order of VokClient.h; the raw side calls target's proxies.
std::vector<Pair> pairs(Target& target);

// quick: a fixed, small number of iterations and fewer repetitions (scripts/bench --quick).
void registerPaired(Target& target, bool quick = false);

}  // namespace bench
