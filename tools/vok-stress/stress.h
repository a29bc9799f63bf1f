// One run: caller threads drive every entry point while a fault thread kills the services in
// every way its site offers and an event thread has the fakes deliver results and events; every
// few deaths, and at the end, a checkpoint.
#pragma once

#include <chrono>
#include <cstdint>

#include "checkpoint.h"
#include "faults.h"
#include "pacing.h"
#include "records.h"
#include "settings.h"
#include "site.h"
#include "workload.h"

class Stress {
  public:
    Stress(const Settings& settings, Site& site);

    // Runs to the end and prints the report; returns the exit status.
    int run();

  private:
    using Clock = std::chrono::steady_clock;

    // The threads' bodies.
    void caller(unsigned index);
    void faults();
    void events();

    bool pastDuration() const;

    const Settings& settings;
    Site& site;
    const Clock::time_point start = Clock::now();
    Stats stats;
    Promises promises;
    Pacing pacing;
    Workload workload;
    Faults injector;
    Checkpoint checkpoint;
    // Written by the fault thread, read once it is done.
    uint64_t checkpoints = 0;
    uint64_t deathsDone = 0;
};
