/*
 * Collects the median of each benchmark while the run proceeds and prints them as several text
 * tables at the end. ReportRuns turns median aggregates into named rows, and Finalize hands those
 * rows to printTable, which sorts them into tables by name prefix. Benchmark names and counter
 * names are therefore a contract with the benchmarks: a renamed prefix drops its rows silently,
 * while a missing counter makes at() throw.
 */
#include "table_reporter.h"

#include <algorithm>
#include <cstdio>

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

void TableReporter::printTable() {
    FILE* out = stdout;
    fprintf(out, "\n%-34s %10s %10s %8s\n", "entry point", "lib us", "raw us", "ratio");
    for (const auto& [name, row] : rows) {
        if (name.rfind("Paired/", 0) != 0) continue;
        fprintf(out, "%-34s %10.2f %10.2f %8.3f\n", name.c_str() + 7, row.counters.at("lib_us"),
                row.counters.at("raw_us"), row.counters.at("ratio"));
    }
    // By client: total us by records, captured and with logging filtered out.
    std::map<std::string, std::map<int, double>> totals[2];
    std::map<std::string, double> connects;
    std::map<std::string, bool> emptyConnects;
    std::vector<std::string> clients;
    for (const auto& [name, row] : rows) {
        if (name.rfind("Connect/", 0) == 0) connects[name.substr(8)] = row.counters.at("median_us");
        if (name.rfind("Recovery/", 0) != 0) continue;
        // "Recovery/ao/10" gives "ao": the second slash is at 11, so two characters are taken from
        // position 9.
        std::string client = name.substr(9, name.find('/', 9) - 9);
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) {
            clients.push_back(client);
        }
        const int n = static_cast<int>(row.counters.at("records"));
        totals[row.counters.at("quiet") != 0 ? 1 : 0][client][n] = row.counters.at("median_us");
        emptyConnects[client] = row.counters.at("connects_when_empty") != 0;
    }
    fprintf(out, "\n%-8s %7s %11s %9s %9s %11s %9s %9s\n", "recovery", "records", "total us",
            "per rec", "slope", "quiet us", "per rec", "slope");
    for (const std::string& client : clients) {
        // The death, and the reconnection wherever it does not come with the records.
        double fixed[2];
        for (int q = 0; q < 2; ++q) {
            // Indexing creates a missing 0 entry with value 0, so the loop below always meets size
            // 0 before any larger one, and previous is a real size by the time a slope needs it.
            fixed[q] = totals[q][client][0] + (emptyConnects[client] ? 0 : connects[client]);
        }
        int previous = -1;
        for (const auto& [n, total] : totals[0][client]) {
            const double quiet = totals[1][client][n];
            if (n == 0) {
                fprintf(out, "%-8s %7d %11.1f %9s %9s %11.1f %9s %9s\n", client.c_str(), n, total,
                        "-", "-", quiet, "-", "-");
            } else {
                // From the size before: what one more record costs, with no fixed part.
                const double span = n - previous;
                // With 100 us at 0 records, a separate 50 us connect and 350 us at 10, "per rec"
                // is (350 - 150) / 10 = 20. If 100 records then take 2150 us, the slope is (2150 -
                // 350) / 90 = 20.
                fprintf(out, "%-8s %7d %11.1f %9.2f %9.2f %11.1f %9.2f %9.2f\n", client.c_str(), n,
                        total, (total - fixed[0]) / n, (total - totals[0][client][previous]) / span,
                        quiet, (quiet - fixed[1]) / n,
                        (quiet - totals[1][client][previous]) / span);
            }
            previous = n;
        }
    }
    fprintf(out, "\n%-34s %10s\n", "connection", "us");
    for (const auto& [client, us] : connects) fprintf(out, "%-34s %10.1f\n", client.c_str(), us);
    fprintf(out, "\n%-34s %10s\n", "log line", "us");
    for (const auto& [name, row] : rows) {
        if (name.rfind("LogLine/", 0) != 0) continue;
        fprintf(out, "%-34s %10.3f\n",
                name == "LogLine/0" ? "captured by the device" : "filtered out", row.time_us);
    }
    fflush(out);
}

}  // namespace bench
