// A bounded soak of the host layer: client threads look up, check, call, link and unlink while
// the service is killed, killed with its notifications held, restarted, or calls back just
// before it dies. Bounded by counts, so a run costs the same every time.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

// Runs rounds in which client threads use a service while one of four faults strikes it, then
// checks the death notifications against the link results. Each operation that finds a binder adds
// a LinkRecord, whose address is the death cookie; recordDeath counts on it from whatever thread
// delivers the death. A round ends by joining the clients, killing what is left, releasing held
// notifications and waiting for idle, so the counters are final when the closing loop reads them.
constexpr int kRounds = 160;
constexpr int kClients = 4;
constexpr int kOps = 16;
// Must not exceed kClients * kOps, here 64, or the wait for it would never end. At 8, most
// operations are still to come when the fault is triggered.
constexpr int kKillAfterOps = 8;  // operations of all clients in a round before the fault
// Positive, so it cannot be mistaken for STATUS_OK, which is zero, or for the negative error
// statuses.
constexpr binder_status_t kNotUnlinked = 1;

// Keeps the proxy referenced after the operation ends, so the link can outlast it. One client
// thread writes the two statuses, and they are read after the join; notified is atomic because
// deaths are counted on other threads.
struct LinkRecord {
    ndk::SpAIBinder proxy;
    binder_status_t linked = STATUS_OK;
    binder_status_t unlinked = kNotUnlinked;
    std::atomic<int> notified{0};
};

void recordDeath(void* cookie) {
    ++static_cast<LinkRecord*>(cookie)->notified;
}

enum class Fault { kKill, kKillHeld, kRestart, kCallBackThenDie };

class SoakTest : public BinderWorldTest {};

TEST_F(SoakTest, CallsAndLinksAcrossKillsEndClean) {
    // Declared before the records, so it is destroyed after the proxies they hold.
    ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(recordDeath));
    // A deque keeps its elements in place as it grows, so the record addresses given out as
    // cookies stay valid. A client touches its own deque only, which is why no lock is needed.
    std::vector<std::deque<LinkRecord>> records(kClients);
    std::vector<std::shared_ptr<TestListener>> listeners;
    for (int c = 0; c < kClients; ++c)
        listeners.push_back(ndk::SharedRefBase::make<TestListener>());

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Round 6, for example, gives 6 % 4 = 2, a restart, and 6 / 4 = 1, so the service calls
        // back. Over 160 rounds each fault runs 20 times with callbacks and 20 without.
        const auto fault = static_cast<Fault>(round % 4);
        RunningService running = startService();
        // Every other round the service calls a new listener back before it answers.
        running.service->callBack = (round / 4) % 2 == 1;
        std::vector<RunningService> later;

        std::mutex mutex;
        std::condition_variable changed;
        int ops = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                for (int i = 0; i < kOps; ++i) {
                    ndk::SpAIBinder binder(AServiceManager_checkService(kAoInstance.c_str()));
                    std::shared_ptr<IAOService> ao = IAOService::fromBinder(binder);
                    if (binder.get() != nullptr) {
                        LinkRecord& record = records[c].emplace_back();
                        record.proxy = binder;
                        record.linked =
                                AIBinder_linkToDeath(binder.get(), recipient.get(), &record);
                        int32_t ret = 0;
                        // Even operations register a listener and odd ones call init. Results are
                        // ignored because the service may die during the call.
                        if (ao != nullptr && i % 2 == 0) {
                            (void)ao->registerListener(listeners[c], c, i, 0, &ret);
                        } else if (ao != nullptr) {
                            (void)ao->init("soak", &ret);
                        }
                        // Picks operations 1, 4, 7, 10 and 13 of the 16, so unlinking follows both
                        // kinds of call and the other links are left to be notified.
                        if (record.linked == STATUS_OK && i % 3 == 1) {
                            record.unlinked =
                                    AIBinder_unlinkToDeath(binder.get(), recipient.get(), &record);
                        }
                    }
                    std::lock_guard<std::mutex> lock(mutex);
                    // Counted even when the lookup found nothing, so the main thread's wait ends
                    // in any case.
                    ++ops;
                    changed.notify_all();
                }
            });
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ops >= kKillAfterOps; });
        }
        switch (fault) {
            case Fault::kKill:
                host::binder::killProcess(running.process);
                break;
            case Fault::kKillHeld:
                // Held before the kill, so the death cannot be announced first. The hold lasts
                // until the clients have joined.
                host::binder::setDeathNotificationsHeld(true);
                host::binder::killProcess(running.process);
                break;
            case Fault::kRestart:
                // Holding the notifications lets the successor register while clients may still
                // have links to the dead process whose death they have not been told of.
                host::binder::setDeathNotificationsHeld(true);
                host::binder::killProcess(running.process);
                later.push_back(startService());
                host::binder::releaseDeathNotifications();
                break;
            case Fault::kCallBackThenDie:
                host::binder::postToProcess(running.process, [service = running.service] {
                    std::vector<std::shared_ptr<IAOServiceListener>> copy;
                    {
                        std::lock_guard<std::mutex> lock(service->mutex);
                        // Copied so that the listeners are called without the service's mutex
                        // held; the task also shares ownership of the service, so it does not
                        // depend on this scope.
                        copy = service->listeners;
                    }
                    for (auto& listener : copy) (void)listener->onError(-1);
                    host::binder::killProcess(host::binder::currentProcess());
                });
                break;
        }
        for (auto& client : clients) client.join();
        // Everything of the round dies, and every notification is let through.
        for (auto& next : later) host::binder::killProcess(next.process);
        host::binder::killProcess(running.process);
        // Without this, links from a held round would stay without the single notification that
        // the final check demands.
        host::binder::releaseDeathNotifications();
        host::binder::waitUntilIdle();
    }

    int links = 0;
    for (const auto& client : records) {
        for (const LinkRecord& record : client) {
            int notified = record.notified.load();
            if (record.linked != STATUS_OK) {
                // Refused only once the death had been received.
                EXPECT_EQ(record.linked, STATUS_DEAD_OBJECT);
                EXPECT_EQ(notified, 0);
                continue;
            }
            ++links;
            switch (record.unlinked) {
                case kNotUnlinked:
                case STATUS_NAME_NOT_FOUND:  // after its notification
                    // A link that was not removed, or whose removal came too late, must have been
                    // notified exactly once: neither lost nor repeated.
                    EXPECT_EQ(notified, 1);
                    break;
                case STATUS_OK:  // before the death was received
                    EXPECT_EQ(notified, 0);
                    break;
                case STATUS_DEAD_OBJECT:  // while the death was being delivered
                    EXPECT_LE(notified, 1);
                    break;
                default:
                    ADD_FAILURE() << "unlink gave " << record.unlinked;
            }
        }
    }
    // Guards against a run that passes because hardly anything was linked: out of at most 160 * 4
    // * 16 = 10240 operations, more than 160 must have linked.
    EXPECT_GT(links, kRounds);
}

}  // namespace
}  // namespace binder_test
