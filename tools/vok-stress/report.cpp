/*
 * Turns the figures gathered in Stats into a table on stdout and an exit status. Each client's
 * latencies are sorted in place under its own mutex, then the percentiles and the maximum are read
 * from the sorted samples. The lost and stuck counts are summed over the clients on the way, and
 * these sums alone settle the verdict.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the sample nearest to rank p without interpolating; the input must be in ascending order.
// With 10 samples, p = 0.5 gives 4.5 + 0.5 = 5, the sixth sample, and p = 0.99 gives 8.91 + 0.5,
// cut to 9, the last.
uint32_t percentile(const std::vector<uint32_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int report(const Settings& settings, Stats& stats, uint64_t deaths, uint64_t checkpoints,
           double seconds) {
    std::printf(
            "vok-stress: seed %llu, %u threads x %llu calls, %llu deaths, %llu checkpoints, "
            "time scale %g, %.1f s\n",
            static_cast<unsigned long long>(settings.seed), settings.threads,
            static_cast<unsigned long long>(settings.calls),
            static_cast<unsigned long long>(deaths), static_cast<unsigned long long>(checkpoints),
            settings.timeScale, seconds);
    std::printf("%-7s %9s %7s %6s %6s %9s %11s %9s %9s %9s\n", "client", "calls", "deaths", "lost",
                "stuck", "callbacks", "over-budget", "p50(us)", "p99(us)", "max(us)");
    uint64_t lost = 0;
    uint64_t stuck = 0;
    for (int c = 0; c < kClients; ++c) {
        ClientStats& client = stats.clients[c];
        std::lock_guard<std::mutex> lock(client.mutex);
        // The percentiles and the back() used as maximum below depend on this order.
        std::sort(client.latencyMicros.begin(), client.latencyMicros.end());
        std::printf("%-7s %9llu %7llu %6llu %6llu %9llu %11llu %9u %9u %9u\n", kClientInfo[c].name,
                    static_cast<unsigned long long>(client.calls),
                    static_cast<unsigned long long>(client.deaths.load()),
                    static_cast<unsigned long long>(client.lost),
                    static_cast<unsigned long long>(client.stuck),
                    static_cast<unsigned long long>(client.callbacks.load()),
                    static_cast<unsigned long long>(client.overBudget),
                    percentile(client.latencyMicros, 0.5), percentile(client.latencyMicros, 0.99),
                    client.latencyMicros.empty() ? 0u : client.latencyMicros.back());
        lost += client.lost;
        stuck += client.stuck;
    }
    std::printf("connection budget (us): ao %llu, druvo %llu, motion %llu, face %llu\n",
                static_cast<unsigned long long>(stats.budgetMicros[kAo]),
                static_cast<unsigned long long>(stats.budgetMicros[kDruvo]),
                static_cast<unsigned long long>(stats.budgetMicros[kMotion]),
                static_cast<unsigned long long>(stats.budgetMicros[kFace]));
    // Calls over budget are shown in the table but don't fail the run.
    if (lost != 0 || stuck != 0) {
        std::printf("FAIL: %llu lost, %llu stuck; reproduce with --seed %llu\n",
                    static_cast<unsigned long long>(lost), static_cast<unsigned long long>(stuck),
                    static_cast<unsigned long long>(settings.seed));
        return 1;
    }
    std::printf("OK: nothing lost\n");
    return 0;
}
