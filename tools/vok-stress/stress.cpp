#include "stress.h"

#include <thread>
#include <vector>

#include "report.h"

Stress::Stress(const Settings& settings, host::device::Device& device)
    : mSettings(settings),
      mDevice(device),
      mStats(settings),
      mPromises(settings.threads),
      mPacing(settings.threads),
      mWorkload(settings.threads, mStats, mPromises),
      mFaults(device, mPacing, mStats, settings.threads),
      mCheckpoint(device, mPacing, mPromises, mStats, mStart) {}

bool Stress::pastDuration() const {
    return mSettings.duration > 0 &&
           std::chrono::duration<double>(Clock::now() - mStart).count() > mSettings.duration;
}

void Stress::caller(unsigned index) {
    ThreadState& me = mPacing.caller(index);
    Dice dice(mSettings.seed * 1000003u + index);
    for (uint64_t i = 0; i < mSettings.calls && !mPacing.stopRequested(); ++i) {
        if (pastDuration()) {
            mPacing.requestStop();
            mPacing.wakeWaiters();
            break;
        }
        mPacing.parkPoint(me);
        mPacing.gatePoint();
        mWorkload.callOnce(index, dice, me);
        ++me.progress;
        mPacing.callDone();
    }
    me.state = "done";
    mPacing.callerDone();
}

void Stress::faults() {
    ThreadState& me = mPacing.fault();
    Dice dice(mSettings.seed * 7919u + 17);
    uint64_t totalCalls = mSettings.calls * mSettings.threads;
    for (uint64_t d = 0; d < mSettings.deaths && !mPacing.stopRequested(); ++d) {
        // Deaths spread over the calls: the next one once its share of calls is done.
        uint64_t due = totalCalls / (mSettings.deaths + 1) * (d + 1);
        me.state = "waiting for calls";
        mPacing.waitForCalls(Pacing::Waiter::Fault, due);
        mFaults.strike(dice);
        ++mDeathsDone;
        ++me.progress;
        if ((d + 1) % mSettings.checkpointEvery == 0 && d + 1 < mSettings.deaths) {
            mCheckpoint.run(++mCheckpoints, mDeathsDone);
        }
        if (pastDuration()) mPacing.requestStop();
    }
    me.state = "waiting for the callers";
    // The callers check the duration themselves.
    mPacing.waitForCalls(Pacing::Waiter::Fault, UINT64_MAX);
    me.state = "done";
}

void Stress::events() {
    ThreadState& me = mPacing.event();
    Dice dice(mSettings.seed * 104729u + 3);
    while (!mPacing.finished() && !mPacing.callersDone()) {
        mPacing.parkPoint(me);
        me.state = "delivering";
        mWorkload.deliverEvent(mDevice, dice);
        ++me.progress;
        // One event every few calls.
        me.state = "waiting for calls";
        mPacing.waitForCalls(Pacing::Waiter::Event, mPacing.callsDone() + 4);
    }
    me.state = "done";
    mPacing.eventsDone();
}

int Stress::run() {
    // Enough client types for every caller thread to own some; set before any connection.
    std::vector<int32_t> types;
    for (int type = 1; type <= kDruvoTypes; ++type) types.push_back(type);
    mDevice.setDruvoCapabilities(types);

    std::thread watch([this] { mPacing.watchdog(mSettings.watchdog, mSettings.seed); });
    std::vector<std::thread> callers;
    for (unsigned t = 0; t < mSettings.threads; ++t) callers.emplace_back([this, t] { caller(t); });
    std::thread eventThread([this] { events(); });
    std::thread faultThread([this] { faults(); });

    faultThread.join();
    for (auto& t : callers) t.join();
    mPacing.finish();
    eventThread.join();
    mCheckpoint.run(++mCheckpoints, mDeathsDone);
    double seconds = std::chrono::duration<double>(Clock::now() - mStart).count();
    mPacing.wakeWatchdog();
    watch.join();

    return report(mSettings, mStats, mDeathsDone, mCheckpoints, seconds);
}
