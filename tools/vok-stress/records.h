// What a run keeps: the registrations the callers were promised and each client's figures.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "clients.h"
#include "settings.h"

// What one registered callable has received.
struct Slot {
    std::atomic<int32_t> lastToken{0};
    std::atomic<uint64_t> received{0};
};

struct AoRecord {
    std::shared_ptr<Slot> slot;  // null: no listener promised
    int32_t listenerId = 0;
};

// Registrations answered 0, which a checkpoint expects to reach their callables. Pipelines
// and druvo types belong to one caller thread each, so their calls are made in order; the
// motion callable is shared and its registrations take motionMutex.
struct Promises {
    explicit Promises(unsigned threads)
        : ao(threads * kPipelinesPerThread), druvo(kDruvoTypes + 1) {}

    std::vector<AoRecord> ao;                  // index: thread * kPipelinesPerThread + i
    std::vector<std::shared_ptr<Slot>> druvo;  // index: client type
    std::mutex motionMutex;
    std::shared_ptr<Slot> motion;
};

struct ClientStats {
    std::mutex mutex;
    std::vector<uint32_t> latencyMicros;
    uint64_t calls = 0;
    uint64_t overBudget = 0;
    std::atomic<uint64_t> deaths{0};
    std::atomic<uint64_t> callbacks{0};
    uint64_t lost = 0;
    uint64_t stuck = 0;
};

struct Stats {
    explicit Stats(const Settings& settings) {
        for (int c = 0; c < kClients; ++c) {
            double lookupMicros = kClientInfo[c].lookups * 500000.0 * settings.timeScale;
            // Beyond the look-ups, a call may wait for one recovery of its service.
            budgetMicros[c] = static_cast<uint64_t>(2 * lookupMicros) + 100000;
        }
    }

    // Runs call, an entry point of client, and counts it with its latency.
    template <typename F>
    int32_t timed(Client client, F&& call) {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        int32_t rc = call();
        auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        ClientStats& stats = clients[client];
        std::lock_guard<std::mutex> lock(stats.mutex);
        ++stats.calls;
        stats.latencyMicros.push_back(static_cast<uint32_t>(std::min<int64_t>(micros, UINT32_MAX)));
        if (static_cast<uint64_t>(micros) > budgetMicros[client]) ++stats.overBudget;
        return rc;
    }

    uint64_t budgetMicros[kClients] = {};
    ClientStats clients[kClients];
};
