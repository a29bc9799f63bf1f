#include "transactions.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "paired.h"

namespace bench {

namespace {

constexpr int kCalls = 50;
constexpr const char kStats[] = "/sys/kernel/debug/binder/stats";

// What this process has sent so far (BC_TRANSACTION and BC_TRANSACTION_SG): the driver's stats
// list every process under "proc PID", one counter a line.
std::optional<uint64_t> sent() {
    std::ifstream in(kStats);
    if (!in) return std::nullopt;
    const std::string self = "proc " + std::to_string(getpid());
    std::string line;
    bool mine = false;
    std::optional<uint64_t> total;
    while (std::getline(in, line)) {
        if (line.rfind("proc ", 0) == 0) {
            if (mine) break;
            mine = line == self;
            if (mine) total = 0;
            continue;
        }
        if (!mine) continue;
        for (const char* counter : {"  BC_TRANSACTION: ", "  BC_TRANSACTION_SG: "}) {
            if (line.rfind(counter, 0) == 0) {
                *total += std::stoull(line.substr(std::char_traits<char>::length(counter)));
            }
        }
    }
    return total;
}

// Per call, over kCalls calls of one side, its before and after left out of the count.
std::optional<double> perCall(const std::function<void()>& before,
                              const std::function<void()>& call,
                              const std::function<void()>& after) {
    uint64_t total = 0;
    for (int i = 0; i < kCalls; ++i) {
        before();
        std::optional<uint64_t> start = sent();
        call();
        std::optional<uint64_t> end = sent();
        after();
        if (!start || !end) return std::nullopt;
        total += *end - *start;
    }
    return static_cast<double>(total) / kCalls;
}

}  // namespace

int countTransactions(Target& target) {
    if (!sent()) {
        std::fprintf(stderr, "client_bench: cannot read this process's counts in %s\n", kStats);
        return 1;
    }
    int status = 0;
    std::printf("transactions per call (binder driver, %d calls each)\n", kCalls);
    std::printf("%-34s %8s %8s\n", "entry point", "lib", "raw");
    for (const Pair& pair : pairs(target)) {
        std::optional<double> lib = perCall(pair.libBefore, pair.lib, pair.libAfter);
        std::optional<double> raw = perCall(pair.rawBefore, pair.raw, pair.rawAfter);
        if (!lib || !raw) return 1;
        const bool extra = *lib > *raw;
        std::printf("%-34s %8.2f %8.2f%s\n", pair.name, *lib, *raw, extra ? "  more" : "");
        if (extra) status = 1;
    }
    std::fflush(stdout);
    target.settle();
    return status;
}

}  // namespace bench
