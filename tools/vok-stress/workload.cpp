/*
 * Holds two tables of captureless functions: actions that caller threads draw from, one per entry
 * point, and deliveries that the event thread draws from. An action makes its call through
 * Stats::timed and, where a registration changes, updates Promises according to the answer. Each
 * registration gets a fresh Slot, shared between its callable and its promise, so callbacks for a
 * replaced registration never count for the new one. Pipelines and druvo types are split between
 * callers and need no lock; the motion promise is shared and takes one.
 */
#include "workload.h"

#include <VokClient.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// What an action works with: its caller thread and what the run keeps.
struct Call {
    unsigned index;
    unsigned threads;
    Dice& dice;
    Stats& stats;
    Promises& promises;

    // One of the caller's pipelines, and what it was promised for it.
    AoRecord& pickPipeline(int32_t* pipeline) {
        // The same i must select both the pipeline and its record. Caller 2 with i = 1 uses record
        // 2 * kPipelinesPerThread + 1, which no other caller touches.
        int i = dice.pick(kPipelinesPerThread);
        *pipeline = pipelineOf(index, i);
        return promises.ao[index * kPipelinesPerThread + i];
    }
    // One of the client types 1..kDruvoTypes that belong to this caller; none if it owns none.
    std::optional<int32_t> pickOwnType() {
        std::vector<int32_t> mine;
        for (int type = 1; type <= kDruvoTypes; ++type) {
            // Types are dealt out round-robin: with 8 threads, caller 2 owns 3, 11, 19 and so on,
            // as far as kDruvoTypes reaches. A caller whose index is kDruvoTypes or more owns
            // none.
            if (static_cast<unsigned>(type - 1) % threads == index) mine.push_back(type);
        }
        if (mine.empty()) return std::nullopt;
        return mine[static_cast<size_t>(dice.pick(mine.size()))];
    }
};

// A plain function pointer takes only lambdas without captures, so whatever an action needs has to
// come through Call.
struct Action {
    const char* entryPoint;  // also the caller's state while it runs
    void (*run)(Call& call);
};

// One action per entry point; a call picks one at random.
const Action kActions[] = {
        {"VokAoInit", [](Call& c) { c.stats.timed(kAo, [] { return VokAoInit("stress"); }); }},
        {"VokAoRegisterListener",
         [](Call& c) {
             int32_t pipeline = 0;
             AoRecord& record = c.pickPipeline(&pipeline);
             auto slot = std::make_shared<Slot>();
             int32_t listenerId = 1 + c.dice.pick(3);
             // The callable keeps its slot alive by shared ownership but holds the stats by raw
             // pointer, so Stats must outlive every callable that can still be invoked.
             ClientStats* stats = &c.stats.clients[kAo];
             int32_t rc = c.stats.timed(kAo, [&] {
                 return VokAoRegisterListener(
                         [slot, stats](int32_t errcode, uint32_t value, std::string) {
                             ++slot->received;
                             ++stats->callbacks;
                             // An error counts as received but leaves the token alone, so
                             // lastToken comes only from a result.
                             if (errcode == 0) slot->lastToken = static_cast<int32_t>(value);
                         },
                         static_cast<uint32_t>(pipeline), static_cast<uint32_t>(listenerId),
                         c.dice.pick(100));
             });
             // Any other answer leaves the earlier promise standing. A pipeline has a single
             // record, so success under a different listener id also replaces what was promised
             // before.
             if (rc == 0) record = {slot, listenerId};
         }},
        {"VokAoUnregisterListener",
         [](Call& c) {
             int32_t pipeline = 0;
             AoRecord& record = c.pickPipeline(&pipeline);
             // A promised listener is removed by its own id; without one, a random id from 1 to 3
             // still exercises the call.
             int32_t listenerId = record.slot ? record.listenerId : 1 + c.dice.pick(3);
             int32_t rc = c.stats.timed(kAo, [&] {
                 return VokAoUnregisterListener(static_cast<uint32_t>(pipeline),
                                                static_cast<uint32_t>(listenerId));
             });
             // An empty record has a null slot, which means no listener is promised.
             if (rc == 0) record = {};
         }},
        {"VokAoRegisterPipelineWithParams",
         [](Call& c) {
             int32_t pipeline = pipelineOf(c.index, c.dice.pick(kPipelinesPerThread));
             c.stats.timed(kAo, [&] {
                 return VokAoRegisterPipelineWithParams(pipeline,
                                                        "p" + std::to_string(c.dice.pick(10)));
             });
         }},
        {"VokAoRunCommandWithParams",
         [](Call& c) {
             c.stats.timed(kAo, [] { return VokAoRunCommandWithParams("stress", "x"); });
         }},
        {"VokDruvoGetCapabilities",
         [](Call& c) {
             std::vector<int32_t> out;
             // This entry point returns nothing, so the lambda supplies the 0 that timed() needs
             // as a result.
             c.stats.timed(kDruvo, [&] {
                 VokDruvoGetCapabilities(out);
                 return 0;
             });
         }},
        {"VokDruvoRegisterClient",
         [](Call& c) {
             std::optional<int32_t> type = c.pickOwnType();
             // Nothing is timed for a caller without types, though Stress::caller still counts the
             // turn as a call.
             if (!type) return;
             auto slot = std::make_shared<Slot>();
             ClientStats* stats = &c.stats.clients[kDruvo];
             int32_t rc = c.stats.timed(kDruvo, [&] {
                 return VokDruvoRegisterClient(
                         [slot, stats](int32_t code, std::vector<int32_t>, std::vector<int64_t>) {
                             ++slot->received;
                             ++stats->callbacks;
                             slot->lastToken = code;
                         },
                         static_cast<uint32_t>(*type));
             });
             if (rc == 0) c.promises.druvo[static_cast<size_t>(*type)] = slot;
         }},
        {"VokDruvoUnregisterClient",
         [](Call& c) {
             std::optional<int32_t> type = c.pickOwnType();
             if (!type) return;
             int32_t rc = c.stats.timed(kDruvo, [&] {
                 return VokDruvoUnregisterClient(static_cast<uint32_t>(*type));
             });
             // Clearing the promise only drops this reference; a callable still held elsewhere
             // keeps its slot valid for late callbacks.
             if (rc == 0) c.promises.druvo[static_cast<size_t>(*type)].reset();
         }},
        {"VokSendCommonData",
         [](Call& c) {
             c.stats.timed(kDruvo,
                           [&] { return VokSendCommonData(c.dice.pick(100), c.dice.pick(100)); });
         }},
        {"VokMotionRegisterCallback",
         [](Call& c) {
             auto slot = std::make_shared<Slot>();
             ClientStats* stats = &c.stats.clients[kMotion];
             // Held across both the call and the update of the promise. Otherwise two callers
             // could register in one order and record in the other, leaving the promise on the
             // replaced callable. The wait for the lock falls outside the measured latency.
             std::lock_guard<std::mutex> lock(c.promises.motionMutex);
             int32_t rc = c.stats.timed(kMotion, [&] {
                 return VokMotionRegisterCallback(
                         [slot, stats](int32_t, std::vector<int32_t> data) {
                             ++slot->received;
                             ++stats->callbacks;
                             // Only data of exactly one element carries a token; the two-element
                             // events from kDeliveries raise received and nothing else.
                             if (data.size() == 1) slot->lastToken = data[0];
                         });
             });
             // The motion client keeps the callable whatever the service answered, once it
             // has a connection.
             if (rc != -16 && rc != -35) c.promises.motion = slot;
         }},
        {"VokMotionStartMotionReco",
         [](Call& c) {
             c.stats.timed(kMotion, [&] {
                 // Draws from -1 to kMotionTypes inclusive, one value beyond each end of the range
                 // the stop action uses.
                 return VokMotionStartMotionReco(c.dice.pick(kMotionTypes + 2) - 1);
             });
         }},
        {"VokMotionStopMotionReco",
         [](Call& c) {
             c.stats.timed(kMotion,
                           [&] { return VokMotionStopMotionReco(c.dice.pick(kMotionTypes)); });
         }},
        {"VokMotionSendInfo",
         [](Call& c) {
             c.stats.timed(kMotion, [&] {
                 return VokMotionSendInfo(c.dice.pick(kMotionTypes),
                                          {c.dice.pick(10), c.dice.pick(10)});
             });
         }},
        {"VokFaceIdSendCommand",
         [](Call& c) {
             uint8_t bytes[4] = {1, 2, 3, 4};
             // From 0 to 4, so the length never exceeds the array and includes the empty command.
             uint32_t length = static_cast<uint32_t>(c.dice.pick(5));
             c.stats.timed(kFace,
                           [&] { return VokFaceIdSendCommand(c.dice.pick(8), bytes, length); });
         }},
};

// What the fakes send between calls, each to whatever they hold.
using Delivery = void (*)(Site& site, Dice& dice, unsigned threads);
// Targets are drawn without consulting Promises, so a delivery may find no listener. The returned
// counts are ignored.
const Delivery kDeliveries[] = {
        [](Site& site, Dice& dice, unsigned threads) {
            site.aoDone(pipelineOf(static_cast<unsigned>(dice.pick(threads)),
                                   dice.pick(kPipelinesPerThread)),
                        dice.pick(1000), "event");
        },
        [](Site& site, Dice& dice, unsigned threads) {
            // Codes run from -1 to -5, never 0, because the listener's callable reads 0 as a
            // result.
            site.aoError(pipelineOf(static_cast<unsigned>(dice.pick(threads)),
                                    dice.pick(kPipelinesPerThread)),
                         -1 - dice.pick(5));
        },
        [](Site& site, Dice& dice, unsigned /*threads*/) {
            site.druvoEvent(1 + dice.pick(kDruvoTypes), dice.pick(1000), {1}, {2});
        },
        [](Site& site, Dice& dice, unsigned /*threads*/) {
            site.motionEvent(dice.pick(kMotionTypes), {dice.pick(1000), 0});
        },
};

}  // namespace

void Workload::callOnce(unsigned index, Dice& dice, ThreadState& me) {
    const Action& action = kActions[dice.pick(std::size(kActions))];
    // Set before the call, so one that hangs leaves its entry point's name as the thread's state.
    me.state = action.entryPoint;
    Call call{index, threads, dice, stats, promises};
    action.run(call);
}

void Workload::deliverEvent(Site& site, Dice& dice) {
    kDeliveries[dice.pick(std::size(kDeliveries))](site, dice, threads);
}
