/*
 * Checks that no registration was lost while services were being killed. run() parks the callers
 * and the event thread, lets settle() bring each service back up, then has compare() send a token
 * unique to this checkpoint through the services and look for it in the slots that promises holds.
 * The order matters: compare() reads promises without a lock, and a service still down would look
 * like a loss. The threads stay parked until the capture is cleared and the result printed.
 */
#include "checkpoint.h"

#include <VokClient.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Checkpoint tokens never collide with what the event thread sends.
constexpr int32_t kTokenBase = 0x40000000;

}  // namespace

bool Checkpoint::run(uint64_t number, uint64_t deaths) {
    // The phase goes into the fault thread's state, which the watchdog prints if the run stops
    // moving.
    ThreadState& fault = pacing.fault();
    fault.state = "checkpoint: parking";
    pacing.parkAll();
    fault.state = "checkpoint: settling";
    settle(number);
    fault.state = "checkpoint: comparing";
    uint64_t lost = compare(number);
    // What led to a loss: everything since the last checkpoint, when asked for.
    if (lost > 0) {
        // Must come before clearCapture() below, which empties what timeline() returns. Mode "w"
        // means a later loss replaces the file of an earlier one.
        if (const char* path = std::getenv("VOK_STRESS_TIMELINE")) {
            if (FILE* out = std::fopen(path, "w")) {
                for (const std::string& line : site.timeline())
                    std::fprintf(out, "%s\n", line.c_str());
                std::fclose(out);
            }
        }
    }
    // The capture grows with every call.
    site.clearCapture();
    std::printf("checkpoint %llu: %llu calls, %llu deaths, %llu lost, %.1f s\n",
                static_cast<unsigned long long>(number),
                static_cast<unsigned long long>(pacing.callsDone()),
                static_cast<unsigned long long>(deaths), static_cast<unsigned long long>(lost),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Flushed so the line is already out if the watchdog aborts the run later.
    std::fflush(stdout);
    ++pacing.checkpoint().progress;
    pacing.unparkAll();
    return lost == 0;
}

void Checkpoint::settle(uint64_t number) {
    // A trap left armed, held deaths, stale or hidden look-ups may still stand: every round
    // releases, starts what is down and makes one call per client that records nothing, the
    // first later call by which the library registers its records again.
    bool settled = false;
    int32_t probe[kClients] = {};
    for (int round = 0; round < 40 && !settled; ++round) {
        // The first wait lets released deaths and restarts finish before the probes; the second
        // lets whatever the probes set off finish before their answers are judged.
        site.restore();
        site.waitIdle();
        probe[kAo] = VokAoRunCommandWithParams("checkpoint", "");
        probe[kDruvo] = VokSendCommonData(0, 0);
        probe[kMotion] = VokMotionSendInfo(0, {});
        probe[kFace] = VokFaceIdSendCommand(0, nullptr, 0);
        site.waitIdle();
        settled = true;
        // One bad client repeats the round for all four, up to 40 rounds. An answer of 0 is not
        // enough on its own, as the service must also be running.
        for (int c = 0; c < kClients; ++c) {
            if (probe[c] != 0 || !site.isRunning(kClientInfo[c].service)) settled = false;
        }
        ++pacing.checkpoint().progress;
    }
    // Judges only the answers of the last round, so a client that failed early and recovered is
    // not counted.
    for (int c = 0; c < kClients; ++c) {
        if (probe[c] != 0) {
            std::fprintf(stderr, "checkpoint %llu: %s stuck: its call answers %d\n",
                         static_cast<unsigned long long>(number), kClientInfo[c].name, probe[c]);
            ++stats.clients[c].stuck;
        }
    }
}

uint64_t Checkpoint::compare(uint64_t number) {
    const auto& ao = promises.ao;
    const auto& druvo = promises.druvo;
    const auto& motion = promises.motion;
    // Checkpoint 3 sends 0x40000003, so a token left in a slot by an earlier checkpoint does not
    // pass for this one.
    int32_t token = kTokenBase + static_cast<int32_t>(number);
    for (size_t i = 0; i < ao.size(); ++i) {
        if (!ao[i].slot) continue;
        // Undoes the flat index: i = 6 is pipeline 2 of thread 1, id 7, and i = 5 is pipeline 1 of
        // thread 1, id 0x80000005. An empty slot was promised nothing and is skipped.
        int32_t pipeline = pipelineOf(static_cast<unsigned>(i / kPipelinesPerThread),
                                      static_cast<int>(i % kPipelinesPerThread));
        site.aoDone(pipeline, token, "checkpoint");
    }
    // Types start at 1 and index druvo directly, so entry 0 is not used here.
    for (int type = 1; type <= kDruvoTypes; ++type) {
        if (druvo[static_cast<size_t>(type)]) site.druvoEvent(type, token, {}, {});
    }
    if (motion) site.motionEvent(0, {token});
    // The tokens arrive through callbacks, so without this wait a slow one would count as lost.
    site.waitIdle();

    uint64_t lost = 0;
    for (size_t i = 0; i < ao.size(); ++i) {
        if (!ao[i].slot || ao[i].slot->lastToken == token) continue;
        int32_t pipeline = pipelineOf(static_cast<unsigned>(i / kPipelinesPerThread),
                                      static_cast<int>(i % kPipelinesPerThread));
        // The number the service holds helps tell a registration missing from the service from one
        // it has but whose callback did not arrive. The pipeline prints unsigned because half the
        // ids have the top bit set.
        std::fprintf(stderr,
                     "checkpoint %llu: ao lost the listener of pipeline %u (listener %d); the "
                     "service holds %zu for it\n",
                     static_cast<unsigned long long>(number), static_cast<uint32_t>(pipeline),
                     ao[i].listenerId, site.aoListeners(pipeline));
        ++stats.clients[kAo].lost;
        ++lost;
    }
    for (int type = 1; type <= kDruvoTypes; ++type) {
        const auto& slot = druvo[static_cast<size_t>(type)];
        if (!slot || slot->lastToken == token) continue;
        size_t held = site.druvoClients(type);
        std::fprintf(stderr,
                     "checkpoint %llu: druvo lost client type %d; the service holds %zu for it\n",
                     static_cast<unsigned long long>(number), type, held);
        ++stats.clients[kDruvo].lost;
        ++lost;
    }
    if (motion && motion->lastToken != token) {
        std::fprintf(stderr,
                     "checkpoint %llu: motion lost its callable; the service holds %zu "
                     "callbacks\n",
                     static_cast<unsigned long long>(number), site.motionCallbacks());
        ++stats.clients[kMotion].lost;
        ++lost;
    }
    return lost;
}
