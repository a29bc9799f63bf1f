// What the fault thread does to the services: one fault per death, picked from the site's table
// of every way it can kill a service.
#pragma once

#include "clients.h"
#include "pacing.h"
#include "records.h"
#include "site.h"

class Faults {
  public:
    Faults(Site& site, Pacing& pacing, Stats& stats, unsigned threads)
        : site(site), pacing(pacing), stats(stats), threads(threads) {}

    // Kills a service picked at random in a way picked at random; the service may be down
    // afterwards, for the callers to meet.
    void strike(Dice& dice);

  private:
    Site& site;
    Pacing& pacing;
    Stats& stats;
    const unsigned threads;
};
