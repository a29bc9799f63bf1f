#include "table_reporter.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

namespace bench {

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Medians exist only when a benchmark runs with repetitions; without them no row is kept.
        // The base ReportRuns is not called, so no per-run console lines appear.
        if (run.aggregate_name != "median") continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        Row row;
        // Everything is brought to microseconds: 1500 ns becomes 1.5.
        row.time_us =
                run.GetAdjustedRealTime() * (run.time_unit == benchmark::kNanosecond    ? 1e-3
                                             : run.time_unit == benchmark::kMicrosecond ? 1.0
                                                                                        : 1e3);
        for (const auto& [key, counter] : run.counters) row.counters[key] = counter.value;
        rows.emplace_back(name, row);
    }
}

void TableReporter::Finalize() {
    printTable();
    ConsoleReporter::Finalize();
}

namespace {

bool startsWith(const std::string& name, const char* prefix) {
    return name.rfind(prefix, 0) == 0;
}

}  // namespace

// A section only for the groups that ran: a filtered run prints its own tables alone.
void TableReporter::printTable() {
    FILE* out = stdout;
    auto any = [&](const char* prefix) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return startsWith(row.first, prefix); });
    };
    if (any("Paired/")) {
        fprintf(out, "\n%-34s %10s %10s %8s\n", "entry point", "lib us", "raw us", "ratio");
        for (const auto& [name, row] : rows) {
            if (!startsWith(name, "Paired/")) continue;
            fprintf(out, "%-34s %10.2f %10.2f %8.3f\n", name.c_str() + 7, row.counters.at("lib_us"),
                    row.counters.at("raw_us"), row.counters.at("ratio"));
        }
    }
    if (any("Recovery/")) printRecoveries(out);
    if (any("Connect/")) {
        fprintf(out, "\n%-34s %10s\n", "connection", "us");
        for (const auto& [name, row] : rows) {
            if (!startsWith(name, "Connect/")) continue;
            fprintf(out, "%-34s %10.1f\n", name.c_str() + 8, row.counters.at("median_us"));
        }
    }
    if (any("LogLine/")) {
        fprintf(out, "\n%-34s %10s\n", "log line", "us");
        for (const auto& [name, row] : rows) {
            if (!startsWith(name, "LogLine/")) continue;
            fprintf(out, "%-34s %10.3f\n",
                    name == "LogLine/0" ? "captured by the device" : "filtered out", row.time_us);
        }
    }
    fflush(out);
}

// By client: total us by records, captured and with logging filtered out. A record's share is
// what the recovery costs over the one with nothing recorded, spread over the records; a
// recovery that came out cheaper than that one, which only noise can make, shows "-".
void TableReporter::printRecoveries(FILE* out) {
    std::map<std::string, std::map<int, double>> totals[2];
    std::vector<std::string> clients;
    for (const auto& [name, row] : rows) {
        if (!startsWith(name, "Recovery/")) continue;
        std::string client = name.substr(9, name.find('/', 9) - 9);
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) {
            clients.push_back(client);
        }
        const int n = static_cast<int>(row.counters.at("records"));
        totals[row.counters.at("quiet") != 0 ? 1 : 0][client][n] = row.counters.at("median_us");
    }
    bool below = false;
    // One figure, or "-" when there is nothing to compare with or it would be negative.
    auto figure = [&below](std::optional<double> value) {
        char text[32];
        if (!value) return std::string("-");
        if (*value < 0) {
            below = true;
            return std::string("-");
        }
        snprintf(text, sizeof(text), "%.2f", *value);
        return std::string(text);
    };
    fprintf(out, "\n%-8s %7s %11s %9s %9s %11s %9s %9s\n", "recovery", "records", "total us",
            "per rec", "slope", "quiet us", "per rec", "slope");
    for (const std::string& client : clients) {
        std::optional<int> previous;
        std::set<int> sizes;
        for (int q = 0; q < 2; ++q) {
            for (const auto& [n, total] : totals[q][client]) sizes.insert(n);
        }
        for (int n : sizes) {
            std::string cells[2][3];
            for (int q = 0; q < 2; ++q) {
                const auto& byRecords = totals[q][client];
                auto at = [&](int records) -> std::optional<double> {
                    auto it = byRecords.find(records);
                    if (it == byRecords.end()) return std::nullopt;
                    return it->second;
                };
                std::optional<double> total = at(n);
                std::optional<double> empty = at(0);
                std::optional<double> share;
                std::optional<double> slope;
                if (n > 0 && total && empty) share = (*total - *empty) / n;
                // From the size before: what one more record costs, with no fixed part.
                if (n > 0 && total && previous && at(*previous)) {
                    slope = (*total - *at(*previous)) / (n - *previous);
                }
                char text[32] = "-";
                if (total) snprintf(text, sizeof(text), "%.1f", *total);
                cells[q][0] = text;
                cells[q][1] = n == 0 ? "-" : figure(share);
                cells[q][2] = n == 0 ? "-" : figure(slope);
            }
            fprintf(out, "%-8s %7d %11s %9s %9s %11s %9s %9s\n", client.c_str(), n,
                    cells[0][0].c_str(), cells[0][1].c_str(), cells[0][2].c_str(),
                    cells[1][0].c_str(), cells[1][1].c_str(), cells[1][2].c_str());
            previous = n;
        }
    }
    if (below) {
        fprintf(out,
                "-: the recovery came out cheaper than the one it is compared with (the one with "
                "nothing recorded for per rec, the size before for slope), which only noise "
                "does\n");
    }
}

}  // namespace bench
