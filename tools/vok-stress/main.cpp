// vok-stress: caller threads drive every entry point while a fault thread kills the services in
// every way the simulated device offers; at checkpoints everything settles and each registration
// a caller was promised must reach its callable through the live service.
#include <VokClient.h>
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/device.h>
#include <host/pause.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::device::Device;
using host::device::Service;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
        "usage: vok-stress [--threads N] [--calls N] [--deaths N] [--seed S] [--duration SECS]\n"
        "                  [--time-scale X] [--checkpoint-every N] [--watchdog SECS]\n"
        "  --calls is per caller thread; --duration 0 (default) bounds the run by counts only\n";

struct Settings {
    unsigned threads = 8;
    uint64_t calls = 2000;
    uint64_t deaths = 100;
    uint64_t seed = 1;
    double duration = 0;
    // 500 ms look-up pauses become 50 us: a death costs milliseconds, not seconds.
    double timeScale = 1e-4;
    uint64_t checkpointEvery = 25;
    double watchdog = 60;
};

bool parseNumber(const char* text, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-') return false;
    *out = value;
    return true;
}

bool parseReal(const char* text, double* out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0)) return false;
    *out = value;
    return true;
}

bool parseSettings(int argc, char** argv, Settings* s) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        uint64_t n = 0;
        if (arg == "--threads" && parseNumber(value, &n) && n >= 1 && n <= 256) {
            s->threads = static_cast<unsigned>(n);
        } else if (arg == "--calls" && parseNumber(value, &n)) {
            s->calls = n;
        } else if (arg == "--deaths" && parseNumber(value, &n)) {
            s->deaths = n;
        } else if (arg == "--seed" && parseNumber(value, &n)) {
            s->seed = n;
        } else if (arg == "--checkpoint-every" && parseNumber(value, &n) && n >= 1) {
            s->checkpointEvery = n;
        } else if (arg == "--duration" && parseReal(value, &s->duration)) {
        } else if (arg == "--time-scale" && parseReal(value, &s->timeScale)) {
        } else if (arg == "--watchdog" && parseReal(value, &s->watchdog) && s->watchdog > 0) {
        } else {
            return false;
        }
    }
    return true;
}

// Clients as the report lists them; face keeps no records.
enum Client { kAo, kDruvo, kMotion, kFace, kClients };
constexpr const char* kClientNames[kClients] = {"ao", "druvo", "motion", "face"};
constexpr Service kClientService[kClients] = {Service::Ao, Service::Druvo, Service::Motion,
                                              Service::Face};

// Look-ups a connection may spend, half a second apart, before it gives up.
constexpr int kLookups[kClients] = {20, 60, 20, 1};
constexpr int kDruvoTypes = 64;
constexpr int kMotionTypes = 64;
constexpr int kPipelinesPerThread = 4;
// Checkpoint tokens never collide with what the event thread sends.
constexpr int32_t kTokenBase = 0x40000000;

// What one registered callable has received.
struct Slot {
    std::atomic<int32_t> lastToken{0};
    std::atomic<uint64_t> received{0};
};

struct ClientStats {
    std::mutex mutex;
    std::vector<uint32_t> latencyMicros;
    uint64_t calls = 0;
    uint64_t overBudget = 0;
    std::atomic<uint64_t> deaths{0};
    std::atomic<uint64_t> callbacks{0};
    uint64_t lost = 0;
    uint64_t stuck = 0;
};

// Per-thread progress, for the watchdog.
struct ThreadState {
    std::string name;
    std::atomic<const char*> state{"starting"};
    std::atomic<uint64_t> progress{0};
};

class Stress {
  public:
    Stress(const Settings& settings, Device& device) : mSettings(settings), mDevice(device) {
        for (int c = 0; c < kClients; ++c) {
            double lookupMicros = kLookups[c] * 500000.0 * settings.timeScale;
            // Beyond the look-ups, a call may wait for one recovery of its service.
            mBudgetMicros[c] = static_cast<uint64_t>(2 * lookupMicros) + 100000;
        }
        mAo.resize(settings.threads * kPipelinesPerThread);
        mDruvo.resize(kDruvoTypes + 1);
        for (unsigned t = 0; t < settings.threads + 3; ++t) {
            mThreads.push_back(std::make_unique<ThreadState>());
        }
        for (unsigned t = 0; t < settings.threads; ++t) {
            mThreads[t]->name = "caller " + std::to_string(t);
        }
        mThreads[settings.threads]->name = "fault";
        mThreads[settings.threads + 1]->name = "event";
        mThreads[settings.threads + 2]->name = "checkpoint";
    }

    int run();

  private:
    struct AoRecord {
        std::shared_ptr<Slot> slot;  // null: no listener promised
        int32_t listenerId = 0;
    };

    ThreadState& faultState() { return *mThreads[mSettings.threads]; }
    ThreadState& eventState() { return *mThreads[mSettings.threads + 1]; }

    void caller(unsigned index);
    void callOnce(unsigned index, std::mt19937_64& rng, ThreadState& me);
    void faults();
    void fault(std::mt19937_64& rng);
    void events();
    void watchdog();
    bool checkpoint(uint64_t number);
    void report(double seconds);

    // Callers and the event thread stop between calls while a checkpoint runs.
    void parkPoint(ThreadState& me);
    void wakeWaiters();
    // Until count calls are done, the callers are done, the run stops or (parkable) a
    // checkpoint asks to park. True when the calls are done.
    bool waitForCalls(std::atomic<uint64_t>& wakeAt, uint64_t count, bool parkable);
    bool parkRequested();
    // New calls wait while the fault thread runs an action that waits until idle, which
    // steady calls could otherwise put off for ever.
    void gatePoint();
    void withGate(const std::function<void()>& action);

    template <typename F>
    int32_t timed(Client client, F&& call) {
        auto start = Clock::now();
        int32_t rc = call();
        auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        ClientStats& stats = mStats[client];
        std::lock_guard<std::mutex> lock(stats.mutex);
        ++stats.calls;
        stats.latencyMicros.push_back(static_cast<uint32_t>(std::min<int64_t>(micros, UINT32_MAX)));
        if (static_cast<uint64_t>(micros) > mBudgetMicros[client]) ++stats.overBudget;
        return rc;
    }

    const Settings& mSettings;
    Device& mDevice;
    uint64_t mBudgetMicros[kClients] = {};
    ClientStats mStats[kClients];
    std::vector<std::unique_ptr<ThreadState>> mThreads;

    // Promises. Pipelines and druvo types belong to one caller thread each, so their calls are
    // made in order; the motion callable is shared and its registrations take mMotionMutex.
    std::vector<AoRecord> mAo;                  // index: thread * kPipelinesPerThread + i
    std::vector<std::shared_ptr<Slot>> mDruvo;  // index: client type
    std::mutex mMotionMutex;
    std::shared_ptr<Slot> mMotion;

    std::atomic<uint64_t> mCallsDone{0};
    std::atomic<unsigned> mCallersDone{0};
    // The fault and event threads wait for calls rather than for time: a caller wakes them once
    // the count they wait for is reached.
    std::mutex mProgressMutex;
    std::condition_variable mProgressCv;
    std::atomic<uint64_t> mFaultWakeAt{UINT64_MAX};
    std::atomic<uint64_t> mEventWakeAt{UINT64_MAX};
    bool mEventsDone = false;  // guarded by mParkMutex
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFinished{false};
    Clock::time_point mStart = Clock::now();

    std::mutex mParkMutex;
    std::condition_variable mParkCv;
    bool mParkRequested = false;
    unsigned mParked = 0;

    std::mutex mGateMutex;
    std::condition_variable mGateCv;
    bool mGate = false;

    std::mutex mWatchMutex;
    std::condition_variable mWatchCv;

    uint64_t mCheckpoints = 0;
    uint64_t mDeathsDone = 0;
};

int32_t pipelineOf(unsigned thread, int i) {
    // Half the ids have the top bit set, so the unsigned replay order differs from the signed.
    uint32_t id = thread * kPipelinesPerThread + static_cast<uint32_t>(i);
    return static_cast<int32_t>((i % 2 == 0) ? id + 1 : (0x80000000u | id));
}

void Stress::parkPoint(ThreadState& me) {
    std::unique_lock<std::mutex> lock(mParkMutex);
    if (!mParkRequested) return;
    me.state = "parked at a checkpoint";
    ++mParked;
    mParkCv.notify_all();
    mParkCv.wait(lock, [&] { return !mParkRequested; });
    --mParked;
}

void Stress::gatePoint() {
    std::unique_lock<std::mutex> lock(mGateMutex);
    mGateCv.wait(lock, [&] { return !mGate; });
}

void Stress::withGate(const std::function<void()>& action) {
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        mGate = true;
    }
    action();
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        mGate = false;
    }
    mGateCv.notify_all();
}

void Stress::caller(unsigned index) {
    ThreadState& me = *mThreads[index];
    std::mt19937_64 rng(mSettings.seed * 1000003u + index);
    for (uint64_t i = 0; i < mSettings.calls && !mStop; ++i) {
        if (mSettings.duration > 0 &&
            std::chrono::duration<double>(Clock::now() - mStart).count() > mSettings.duration) {
            mStop = true;
            wakeWaiters();
            break;
        }
        parkPoint(me);
        gatePoint();
        callOnce(index, rng, me);
        ++me.progress;
        uint64_t done = ++mCallsDone;
        if (done >= mFaultWakeAt || done >= mEventWakeAt) wakeWaiters();
    }
    me.state = "done";
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        ++mCallersDone;
    }
    mParkCv.notify_all();
    wakeWaiters();
}

void Stress::wakeWaiters() {
    std::lock_guard<std::mutex> lock(mProgressMutex);
    mProgressCv.notify_all();
}

bool Stress::waitForCalls(std::atomic<uint64_t>& wakeAt, uint64_t count, bool parkable) {
    std::unique_lock<std::mutex> lock(mProgressMutex);
    wakeAt = count;
    mProgressCv.wait(lock, [&] {
        return mCallsDone >= count || mCallersDone >= mSettings.threads || mStop ||
               (parkable && parkRequested());
    });
    wakeAt = UINT64_MAX;
    return mCallsDone >= count;
}

bool Stress::parkRequested() {
    std::lock_guard<std::mutex> lock(mParkMutex);
    return mParkRequested;
}

void Stress::callOnce(unsigned index, std::mt19937_64& rng, ThreadState& me) {
    auto pick = [&](uint64_t n) { return static_cast<int>(rng() % n); };
    int entry = pick(14);
    switch (entry) {
        case 0:
            me.state = "VokAoInit";
            timed(kAo, [] { return VokAoInit("stress"); });
            break;
        case 1: {
            me.state = "VokAoRegisterListener";
            int i = pick(kPipelinesPerThread);
            int32_t pipeline = pipelineOf(index, i);
            AoRecord& record = mAo[index * kPipelinesPerThread + i];
            auto slot = std::make_shared<Slot>();
            int32_t listenerId = 1 + pick(3);
            ClientStats* stats = &mStats[kAo];
            int32_t rc = timed(kAo, [&] {
                return VokAoRegisterListener(
                        [slot, stats](int32_t errcode, uint32_t value, std::string) {
                            ++slot->received;
                            ++stats->callbacks;
                            if (errcode == 0) slot->lastToken = static_cast<int32_t>(value);
                        },
                        static_cast<uint32_t>(pipeline), static_cast<uint32_t>(listenerId),
                        pick(100));
            });
            if (rc == 0) record = {slot, listenerId};
            break;
        }
        case 2: {
            me.state = "VokAoUnregisterListener";
            int i = pick(kPipelinesPerThread);
            int32_t pipeline = pipelineOf(index, i);
            AoRecord& record = mAo[index * kPipelinesPerThread + i];
            int32_t listenerId = record.slot ? record.listenerId : 1 + pick(3);
            int32_t rc = timed(kAo, [&] {
                return VokAoUnregisterListener(static_cast<uint32_t>(pipeline),
                                               static_cast<uint32_t>(listenerId));
            });
            if (rc == 0) record = {};
            break;
        }
        case 3: {
            me.state = "VokAoRegisterPipelineWithParams";
            int32_t pipeline = pipelineOf(index, pick(kPipelinesPerThread));
            timed(kAo, [&] {
                return VokAoRegisterPipelineWithParams(pipeline, "p" + std::to_string(pick(10)));
            });
            break;
        }
        case 4:
            me.state = "VokAoRunCommandWithParams";
            timed(kAo, [] { return VokAoRunCommandWithParams("stress", "x"); });
            break;
        case 5: {
            me.state = "VokDruvoGetCapabilities";
            std::vector<int32_t> out;
            timed(kDruvo, [&] {
                VokDruvoGetCapabilities(out);
                return 0;
            });
            break;
        }
        case 6:
        case 7: {
            // Client types 1..64, each owned by one caller thread.
            std::vector<int32_t> mine;
            for (int type = 1; type <= kDruvoTypes; ++type) {
                if (static_cast<unsigned>(type - 1) % mSettings.threads == index) {
                    mine.push_back(type);
                }
            }
            if (mine.empty()) break;
            int32_t type = mine[static_cast<size_t>(pick(mine.size()))];
            std::shared_ptr<Slot>& promised = mDruvo[static_cast<size_t>(type)];
            if (entry == 6) {
                me.state = "VokDruvoRegisterClient";
                auto slot = std::make_shared<Slot>();
                ClientStats* stats = &mStats[kDruvo];
                int32_t rc = timed(kDruvo, [&] {
                    return VokDruvoRegisterClient(
                            [slot, stats](int32_t code, std::vector<int32_t>,
                                          std::vector<int64_t>) {
                                ++slot->received;
                                ++stats->callbacks;
                                slot->lastToken = code;
                            },
                            static_cast<uint32_t>(type));
                });
                if (rc == 0) promised = slot;
            } else {
                me.state = "VokDruvoUnregisterClient";
                int32_t rc = timed(kDruvo, [&] {
                    return VokDruvoUnregisterClient(static_cast<uint32_t>(type));
                });
                if (rc == 0) promised.reset();
            }
            break;
        }
        case 8:
            me.state = "VokSendCommonData";
            timed(kDruvo, [&] { return VokSendCommonData(pick(100), pick(100)); });
            break;
        case 9: {
            me.state = "VokMotionRegisterCallback";
            auto slot = std::make_shared<Slot>();
            ClientStats* stats = &mStats[kMotion];
            std::lock_guard<std::mutex> lock(mMotionMutex);
            int32_t rc = timed(kMotion, [&] {
                return VokMotionRegisterCallback([slot, stats](int32_t, std::vector<int32_t> data) {
                    ++slot->received;
                    ++stats->callbacks;
                    if (data.size() == 1) slot->lastToken = data[0];
                });
            });
            // The motion client keeps the callable whatever the service answered, once it has
            // a connection.
            if (rc != -16 && rc != -35) mMotion = slot;
            break;
        }
        case 10:
            me.state = "VokMotionStartMotionReco";
            timed(kMotion, [&] { return VokMotionStartMotionReco(pick(kMotionTypes + 2) - 1); });
            break;
        case 11:
            me.state = "VokMotionStopMotionReco";
            timed(kMotion, [&] { return VokMotionStopMotionReco(pick(kMotionTypes)); });
            break;
        case 12:
            me.state = "VokMotionSendInfo";
            timed(kMotion, [&] {
                return VokMotionSendInfo(pick(kMotionTypes), {pick(10), pick(10)});
            });
            break;
        case 13: {
            me.state = "VokFaceIdSendCommand";
            uint8_t bytes[4] = {1, 2, 3, 4};
            uint32_t length = static_cast<uint32_t>(pick(5));
            timed(kFace, [&] { return VokFaceIdSendCommand(pick(8), bytes, length); });
            break;
        }
    }
}

// The operations a recovery sends, for dying in the middle of one.
const std::vector<std::string>& replayOperations(Service service) {
    static const std::vector<std::string> ao = {"init", "registerListener",
                                                "registerPipelineWithParams"};
    static const std::vector<std::string> druvo = {"getCapabilities", "registerClient"};
    static const std::vector<std::string> motion = {"registerCallback", "startMotionReco"};
    switch (service) {
        case Service::Ao:
            return ao;
        case Service::Druvo:
            return druvo;
        case Service::Motion:
            return motion;
        case Service::Face:
            break;
    }
    return host::device::operations(Service::Face);
}

void Stress::fault(std::mt19937_64& rng) {
    auto pick = [&](uint64_t n) { return static_cast<int>(rng() % n); };
    int c = pick(kClients);
    Service s = kClientService[c];
    ThreadState& me = faultState();
    int kind = pick(10);
    ++mStats[c].deaths;
    auto startIfDown = [&] {
        if (!mDevice.isRunning(s)) mDevice.start(s);
    };
    switch (kind) {
        case 0:
            me.state = "kill, start";
            mDevice.kill(s, Device::Kill::NoWait);
            mDevice.start(s);
            break;
        case 1:
            me.state = "restart";
            withGate([&] { mDevice.restart(s); });
            break;
        case 2:
            me.state = "kill held, release";
            withGate([&] {
                mDevice.kill(s, Device::Kill::Hold);
                if (pick(2) == 0) mDevice.start(s);
                mDevice.release();
            });
            startIfDown();
            break;
        case 3: {
            me.state = "down past the look-ups";
            mDevice.kill(s, Device::Kill::NoWait);
            // Down while the callers make calls of their own; then back slowly.
            waitForCalls(mFaultWakeAt, mCallsDone + mSettings.threads * 8, false);
            mDevice.start(s, pick(2) == 0 ? 0 : kLookups[c] + 2);
            break;
        }
        case 4:
            me.state = "die at the interface check";
            withGate([&] {
                bool hold = pick(2) == 0;
                mDevice.kill(s, Device::Kill::Hold);
                mDevice.start(s);
                mDevice.killAtLink(s, hold);
                mDevice.release();
            });
            break;
        case 5:
            me.state = "kill stale";
            withGate([&] { mDevice.killStale(s, 1 + pick(3)); });
            startIfDown();
            break;
        case 6:
            me.state = "restart stale";
            withGate([&] { mDevice.restartStale(s, 1 + pick(3)); });
            break;
        case 7: {
            me.state = "die on an operation of the replay";
            const auto& ops = replayOperations(s);
            bool hold = pick(2) == 0;
            mDevice.killOn(s, ops[static_cast<size_t>(pick(ops.size()))], hold);
            withGate([&] {
                mDevice.restart(s);
                if (hold) mDevice.release();
            });
            startIfDown();
            break;
        }
        case 8: {
            me.state = "die during a recovery";
            // Back at one of the recovery's look-up pauses, and dying again on its replay.
            const auto& ops = replayOperations(s);
            mDevice.killOn(s, ops[static_cast<size_t>(pick(ops.size()))]);
            Device* device = &mDevice;
            host::pause::atPause(1 + static_cast<uint64_t>(pick(3)),
                                 [device, s] { device->start(s); });
            withGate([&] { mDevice.kill(s); });
            host::pause::clearAction();
            startIfDown();
            break;
        }
        case 9:
            me.state = "kill, wait, start";
            withGate([&] { mDevice.kill(s); });
            mDevice.start(s);
            break;
    }
    me.state = "between faults";
}

void Stress::faults() {
    ThreadState& me = faultState();
    std::mt19937_64 rng(mSettings.seed * 7919u + 17);
    uint64_t totalCalls = mSettings.calls * mSettings.threads;
    for (uint64_t d = 0; d < mSettings.deaths && !mStop; ++d) {
        // Deaths spread over the calls: the next one once its share of calls is done.
        uint64_t due = totalCalls / (mSettings.deaths + 1) * (d + 1);
        me.state = "waiting for calls";
        waitForCalls(mFaultWakeAt, due, false);
        fault(rng);
        ++mDeathsDone;
        ++me.progress;
        if ((d + 1) % mSettings.checkpointEvery == 0 && d + 1 < mSettings.deaths) {
            checkpoint(++mCheckpoints);
        }
        if (mSettings.duration > 0 &&
            std::chrono::duration<double>(Clock::now() - mStart).count() > mSettings.duration) {
            mStop = true;
        }
    }
    me.state = "waiting for the callers";
    // The callers check the duration themselves.
    waitForCalls(mFaultWakeAt, UINT64_MAX, false);
    me.state = "done";
}

void Stress::events() {
    ThreadState& me = eventState();
    std::mt19937_64 rng(mSettings.seed * 104729u + 3);
    auto pick = [&](uint64_t n) { return static_cast<int>(rng() % n); };
    while (!mFinished && mCallersDone < mSettings.threads) {
        parkPoint(me);
        me.state = "delivering";
        switch (pick(4)) {
            case 0:
                mDevice.aoDone(pipelineOf(static_cast<unsigned>(pick(mSettings.threads)),
                                          pick(kPipelinesPerThread)),
                               pick(1000), "event");
                break;
            case 1:
                mDevice.aoError(pipelineOf(static_cast<unsigned>(pick(mSettings.threads)),
                                           pick(kPipelinesPerThread)),
                                -1 - pick(5));
                break;
            case 2:
                mDevice.druvoEvent(1 + pick(kDruvoTypes), pick(1000), {1}, {2});
                break;
            case 3:
                mDevice.motionEvent(pick(kMotionTypes), {pick(1000), 0});
                break;
        }
        ++me.progress;
        // One event every few calls.
        me.state = "waiting for calls";
        waitForCalls(mEventWakeAt, mCallsDone + 4, true);
    }
    me.state = "done";
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        mEventsDone = true;
    }
    mParkCv.notify_all();
}

void Stress::watchdog() {
    uint64_t last = 0;
    auto lastMove = Clock::now();
    std::unique_lock<std::mutex> lock(mWatchMutex);
    while (!mFinished) {
        mWatchCv.wait_for(lock, std::chrono::seconds(1));
        uint64_t now = 0;
        for (const auto& t : mThreads) now += t->progress;
        if (now != last) {
            last = now;
            lastMove = Clock::now();
            continue;
        }
        if (std::chrono::duration<double>(Clock::now() - lastMove).count() < mSettings.watchdog) {
            continue;
        }
        std::fprintf(stderr, "vok-stress: nothing moved for %.0f s (seed %llu)\n",
                     mSettings.watchdog, static_cast<unsigned long long>(mSettings.seed));
        for (const auto& t : mThreads) {
            std::fprintf(stderr, "  %-12s %s (progress %llu)\n", t->name.c_str(), t->state.load(),
                         static_cast<unsigned long long>(t->progress.load()));
        }
        std::fflush(stderr);
        std::abort();
    }
}

// Settles with every service up, then checks that each promised registration reaches its
// callable through the live service. Callers and the event thread are parked meanwhile.
bool Stress::checkpoint(uint64_t number) {
    ThreadState& me = *mThreads[mSettings.threads + 2];
    ThreadState& fault = faultState();
    fault.state = "checkpoint: parking";
    {
        std::unique_lock<std::mutex> lock(mParkMutex);
        mParkRequested = true;
        lock.unlock();
        wakeWaiters();
        lock.lock();
        // The event thread parks too, unless it has stopped with the callers.
        mParkCv.wait(lock, [&] {
            return mParked + mCallersDone + (mEventsDone ? 1 : 0) >= mSettings.threads + 1;
        });
    }
    fault.state = "checkpoint: settling";
    // A trap left armed, held deaths, stale or hidden look-ups may still stand: every round
    // releases, starts what is down and makes one call per client that records nothing, the
    // first later call by which the library registers its records again.
    bool settled = false;
    int32_t probe[kClients] = {};
    for (int round = 0; round < 40 && !settled; ++round) {
        mDevice.release();
        host::pause::clearAction();
        for (Service s : host::device::kServices) {
            if (!mDevice.isRunning(s)) mDevice.start(s);
        }
        Device::waitIdle();
        probe[kAo] = VokAoRunCommandWithParams("checkpoint", "");
        probe[kDruvo] = VokSendCommonData(0, 0);
        probe[kMotion] = VokMotionSendInfo(0, {});
        probe[kFace] = VokFaceIdSendCommand(0, nullptr, 0);
        Device::waitIdle();
        settled = true;
        for (int c = 0; c < kClients; ++c) {
            if (probe[c] != 0 || !mDevice.isRunning(kClientService[c])) settled = false;
        }
        ++me.progress;
    }
    for (int c = 0; c < kClients; ++c) {
        if (probe[c] != 0) {
            std::fprintf(stderr, "checkpoint %llu: %s stuck: its call answers %d\n",
                         static_cast<unsigned long long>(number), kClientNames[c], probe[c]);
            ++mStats[c].stuck;
        }
    }

    fault.state = "checkpoint: comparing";
    int32_t token = kTokenBase + static_cast<int32_t>(number);
    for (size_t i = 0; i < mAo.size(); ++i) {
        if (!mAo[i].slot) continue;
        int32_t pipeline = pipelineOf(static_cast<unsigned>(i / kPipelinesPerThread),
                                      static_cast<int>(i % kPipelinesPerThread));
        mDevice.aoDone(pipeline, token, "checkpoint");
    }
    for (int type = 1; type <= kDruvoTypes; ++type) {
        if (mDruvo[static_cast<size_t>(type)]) mDevice.druvoEvent(type, token, {}, {});
    }
    if (mMotion) mDevice.motionEvent(0, {token});
    Device::waitIdle();

    uint64_t lost = 0;
    for (size_t i = 0; i < mAo.size(); ++i) {
        if (!mAo[i].slot || mAo[i].slot->lastToken == token) continue;
        int32_t pipeline = pipelineOf(static_cast<unsigned>(i / kPipelinesPerThread),
                                      static_cast<int>(i % kPipelinesPerThread));
        std::fprintf(stderr,
                     "checkpoint %llu: ao lost the listener of pipeline %u (listener %d); the "
                     "service holds %zu for it\n",
                     static_cast<unsigned long long>(number), static_cast<uint32_t>(pipeline),
                     mAo[i].listenerId, mDevice.aoListeners(pipeline).size());
        ++mStats[kAo].lost;
        ++lost;
    }
    for (int type = 1; type <= kDruvoTypes; ++type) {
        const auto& slot = mDruvo[static_cast<size_t>(type)];
        if (!slot || slot->lastToken == token) continue;
        size_t held = 0;
        for (const auto& client : mDevice.druvoClients()) held += client.clientType == type;
        std::fprintf(stderr,
                     "checkpoint %llu: druvo lost client type %d; the service holds %zu for it\n",
                     static_cast<unsigned long long>(number), type, held);
        ++mStats[kDruvo].lost;
        ++lost;
    }
    if (mMotion && mMotion->lastToken != token) {
        std::fprintf(stderr,
                     "checkpoint %llu: motion lost its callable; the service holds %zu "
                     "callbacks\n",
                     static_cast<unsigned long long>(number), mDevice.motionCallbacks().size());
        ++mStats[kMotion].lost;
        ++lost;
    }
    // What led to a loss: everything since the last checkpoint, when asked for.
    if (lost > 0) {
        if (const char* path = std::getenv("VOK_STRESS_TIMELINE")) {
            if (FILE* out = std::fopen(path, "w")) {
                for (const std::string& line : mDevice.timeline())
                    std::fprintf(out, "%s\n", line.c_str());
                std::fclose(out);
            }
        }
    }
    // The capture grows with every call.
    mDevice.clearCapture();
    std::printf("checkpoint %llu: %llu calls, %llu deaths, %llu lost, %.1f s\n",
                static_cast<unsigned long long>(number),
                static_cast<unsigned long long>(mCallsDone.load()),
                static_cast<unsigned long long>(mDeathsDone), static_cast<unsigned long long>(lost),
                std::chrono::duration<double>(Clock::now() - mStart).count());
    std::fflush(stdout);
    ++me.progress;
    {
        std::lock_guard<std::mutex> lock(mParkMutex);
        mParkRequested = false;
    }
    mParkCv.notify_all();
    return lost == 0;
}

uint32_t percentile(const std::vector<uint32_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

void Stress::report(double seconds) {
    std::printf(
            "vok-stress: seed %llu, %u threads x %llu calls, %llu deaths, %llu checkpoints, "
            "time scale %g, %.1f s\n",
            static_cast<unsigned long long>(mSettings.seed), mSettings.threads,
            static_cast<unsigned long long>(mSettings.calls),
            static_cast<unsigned long long>(mDeathsDone),
            static_cast<unsigned long long>(mCheckpoints), mSettings.timeScale, seconds);
    std::printf("%-7s %9s %7s %6s %6s %9s %11s %9s %9s %9s\n", "client", "calls", "deaths", "lost",
                "stuck", "callbacks", "over-budget", "p50(us)", "p99(us)", "max(us)");
    for (int c = 0; c < kClients; ++c) {
        ClientStats& stats = mStats[c];
        std::lock_guard<std::mutex> lock(stats.mutex);
        std::sort(stats.latencyMicros.begin(), stats.latencyMicros.end());
        std::printf("%-7s %9llu %7llu %6llu %6llu %9llu %11llu %9u %9u %9u\n", kClientNames[c],
                    static_cast<unsigned long long>(stats.calls),
                    static_cast<unsigned long long>(stats.deaths.load()),
                    static_cast<unsigned long long>(stats.lost),
                    static_cast<unsigned long long>(stats.stuck),
                    static_cast<unsigned long long>(stats.callbacks.load()),
                    static_cast<unsigned long long>(stats.overBudget),
                    percentile(stats.latencyMicros, 0.5), percentile(stats.latencyMicros, 0.99),
                    stats.latencyMicros.empty() ? 0u : stats.latencyMicros.back());
    }
    std::printf("connection budget (us): ao %llu, druvo %llu, motion %llu, face %llu\n",
                static_cast<unsigned long long>(mBudgetMicros[kAo]),
                static_cast<unsigned long long>(mBudgetMicros[kDruvo]),
                static_cast<unsigned long long>(mBudgetMicros[kMotion]),
                static_cast<unsigned long long>(mBudgetMicros[kFace]));
}

int Stress::run() {
    // Enough client types for every caller thread to own some; set before any connection.
    std::vector<int32_t> types;
    for (int type = 1; type <= kDruvoTypes; ++type) types.push_back(type);
    mDevice.setDruvoCapabilities(types);

    std::thread watch([this] { watchdog(); });
    std::vector<std::thread> callers;
    for (unsigned t = 0; t < mSettings.threads; ++t) callers.emplace_back([this, t] { caller(t); });
    std::thread eventThread([this] { events(); });
    std::thread faultThread([this] { faults(); });

    faultThread.join();
    for (auto& t : callers) t.join();
    mFinished = true;
    eventThread.join();
    checkpoint(++mCheckpoints);
    double seconds = std::chrono::duration<double>(Clock::now() - mStart).count();
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
        mWatchCv.notify_all();
    }
    watch.join();

    report(seconds);
    uint64_t lost = 0;
    uint64_t stuck = 0;
    for (auto& stats : mStats) {
        lost += stats.lost;
        stuck += stats.stuck;
    }
    if (lost != 0 || stuck != 0) {
        std::printf("FAIL: %llu lost, %llu stuck; reproduce with --seed %llu\n",
                    static_cast<unsigned long long>(lost), static_cast<unsigned long long>(stuck),
                    static_cast<unsigned long long>(mSettings.seed));
        return 1;
    }
    std::printf("OK: nothing lost\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, &settings)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ABinderProcess_startThreadPool();
    host::device::Options options;
    options.timeScale = settings.timeScale;
    int status = 0;
    {
        Device device(options);
        Stress stress(settings, device);
        status = stress.run();
        Device::waitIdle();
    }
    host::binder::reset();
    return status;
}
