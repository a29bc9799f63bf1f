// The median row of every benchmark, printed as one table at the end (client_bench --table).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Row {
        double time_us = 0;
        std::map<std::string, double> counters;
    };

    void printTable();
    void printRecoveries(FILE* out);

    std::vector<std::pair<std::string, Row>> rows;
};

}  // namespace bench
