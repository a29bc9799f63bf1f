// What the callers and the event thread do: an entry point picked from a table of actions per
// call, and a result or an event the fakes deliver between calls.
#pragma once

#include "clients.h"
#include "pacing.h"
#include "records.h"
#include "site.h"

class Workload {
  public:
    Workload(unsigned threads, Stats& stats, Promises& promises)
        : threads(threads), stats(stats), promises(promises) {}

    // One call of caller thread index, recording what it was promised.
    void callOnce(unsigned index, Dice& dice, ThreadState& me);
    // One result or event from a running fake, to whichever callable the fake holds.
    void deliverEvent(Site& site, Dice& dice);

  private:
    const unsigned threads;
    Stats& stats;
    Promises& promises;
};
