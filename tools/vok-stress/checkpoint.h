// A checkpoint: the callers and the event thread park, everything settles with the services
// up, and each registration a caller was promised must reach its callable through the live
// service.
#pragma once

#include <chrono>
#include <cstdint>

#include "pacing.h"
#include "records.h"
#include "site.h"

class Checkpoint {
  public:
    Checkpoint(Site& site, Pacing& pacing, Promises& promises, Stats& stats,
               std::chrono::steady_clock::time_point start)
        : site(site), pacing(pacing), promises(promises), stats(stats), start(start) {}

    // Checkpoint number, after deaths deaths; prints a line and counts what is lost or stuck
    // in the stats. True when nothing was lost.
    bool run(uint64_t number, uint64_t deaths);

  private:
    // Until every client's call that records nothing answers 0 with its service running.
    void settle(uint64_t number);
    // Sends each promised callable a token through its service; returns how many missed it.
    uint64_t compare(uint64_t number);

    Site& site;
    Pacing& pacing;
    Promises& promises;
    Stats& stats;
    const std::chrono::steady_clock::time_point start;
};
