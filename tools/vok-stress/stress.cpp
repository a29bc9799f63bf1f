/*
 * Runs the stress from start to verdict. Caller threads work through their share of calls, the
 * fault thread kills services as the shared call count advances, and the event thread delivers
 * something between calls. They coordinate through pacing, and a watchdog thread spans the whole
 * run. The final checkpoint and the report come after callers, faults and events have been joined.
 */
#include "stress.h"

#include <thread>
#include <vector>

#include "report.h"

// Members initialize in the order the header declares them, so stats, promises, pacing and start
// must stay above the workload, injector and checkpoint that receive them.
Stress::Stress(const Settings& settings, Site& site)
    : settings(settings),
      site(site),
      stats(settings),
      promises(settings.threads),
      pacing(settings.threads),
      workload(settings.threads, stats, promises),
      injector(site, pacing, stats, settings.threads),
      checkpoint(site, pacing, promises, stats, start) {}

bool Stress::pastDuration() const {
    return settings.duration > 0 &&
           std::chrono::duration<double>(Clock::now() - start).count() > settings.duration;
}

void Stress::caller(unsigned index) {
    site.enterThread();
    ThreadState& me = pacing.caller(index);
    // The index gives each caller its own sequence: with seed 1, callers 0 and 1 start from
    // 1000003 and 1000004.
    Dice dice(settings.seed * 1000003u + index);
    for (uint64_t i = 0; i < settings.calls && !pacing.stopRequested(); ++i) {
        if (pastDuration()) {
            pacing.requestStop();
            pacing.wakeWaiters();
            break;
        }
        pacing.parkPoint(me);
        pacing.gatePoint();
        workload.callOnce(index, dice, me);
        ++me.progress;
        pacing.callDone();
    }
    me.state = "done";
    pacing.callerDone();
}

void Stress::faults() {
    site.enterThread();
    ThreadState& me = pacing.fault();
    Dice dice(settings.seed * 7919u + 17);
    uint64_t totalCalls = settings.calls * settings.threads;
    // With the defaults, 16000 calls and 100 deaths give a share of 16000 / 101 = 158, so deaths
    // fall due at 158, 316 and so on up to 15800.
    for (uint64_t d = 0; d < settings.deaths && !pacing.stopRequested(); ++d) {
        // Deaths spread over the calls: the next one once its share of calls is done.
        uint64_t due = totalCalls / (settings.deaths + 1) * (d + 1);
        me.state = "waiting for calls";
        pacing.waitForCalls(Pacing::Waiter::Fault, due);
        injector.strike(dice);
        ++deathsDone;
        ++me.progress;
        // The last death is skipped because run() ends with a checkpoint of its own: 100 deaths at
        // every 25 give three here and one there.
        if ((d + 1) % settings.checkpointEvery == 0 && d + 1 < settings.deaths) {
            checkpoint.run(++checkpoints, deathsDone);
        }
        if (pastDuration()) pacing.requestStop();
    }
    me.state = "waiting for the callers";
    // The callers check the duration themselves.
    pacing.waitForCalls(Pacing::Waiter::Fault, UINT64_MAX);
    me.state = "done";
}

void Stress::events() {
    site.enterThread();
    ThreadState& me = pacing.event();
    Dice dice(settings.seed * 104729u + 3);
    while (!pacing.finished() && !pacing.callersDone()) {
        pacing.parkPoint(me);
        me.state = "delivering";
        workload.deliverEvent(site, dice);
        ++me.progress;
        // One event every few calls.
        me.state = "waiting for calls";
        // The target counts from the present, so a slow delivery leaves no backlog of events.
        pacing.waitForCalls(Pacing::Waiter::Event, pacing.callsDone() + 4);
    }
    me.state = "done";
    pacing.eventsDone();
}

int Stress::run() {
    // Enough client types for every caller thread to own some; set before any connection.
    std::vector<int32_t> types;
    for (int type = 1; type <= kDruvoTypes; ++type) types.push_back(type);
    site.setDruvoCapabilities(types);

    site.enterThread();
    std::thread watch([this] {
        site.enterThread();
        pacing.watchdog(settings.watchdog, settings.seed);
    });
    std::vector<std::thread> callers;
    for (unsigned t = 0; t < settings.threads; ++t) callers.emplace_back([this, t] { caller(t); });
    std::thread eventThread([this] { events(); });
    std::thread faultThread([this] { faults(); });

    faultThread.join();
    for (auto& t : callers) t.join();
    pacing.finish();
    eventThread.join();
    // The joins above make the plain counters safe to read here, and the watchdog still covers
    // this checkpoint.
    checkpoint.run(++checkpoints, deathsDone);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pacing.wakeWatchdog();
    watch.join();

    return report(settings, stats, deathsDone, checkpoints, seconds);
}
