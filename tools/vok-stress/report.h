// The report at the end of a run: what it did, a row per client, the connection budgets, and
// the verdict.
#pragma once

#include <cstdint>

#include "records.h"
#include "settings.h"

// Prints the report; returns the exit status, 0 when nothing was lost and no client is stuck.
int report(const Settings& settings, Stats& stats, uint64_t deaths, uint64_t checkpoints,
           double seconds);
