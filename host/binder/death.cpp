// Death links: recipients, links per proxy, and notifications. A process learns of an object's
// death through a proxy with links: once, on one of its binder threads, every link of the proxy
// in the order they were made. Until then the proxy does not know, so links to it still succeed.
#include <android/binder_ibinder.h>
#include <host/binder_control.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal.h"

namespace host::binder {

namespace {

std::string pointerText(const void* p) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%p", p);
    return buffer;
}

std::string recipientText(const AIBinder_DeathRecipient* recipient) {
    return recipient == nullptr ? "null" : "R" + std::to_string(recipient->number);
}

// "BINDER, RECIPIENT, COOKIE" as the trace shows a death link.
std::string linkText(const AIBinder* binder, const AIBinder_DeathRecipient* recipient,
                     const void* cookie) {
    return internal::describe(binder) + ", " + recipientText(recipient) + ", " +
           pointerText(cookie);
}

}  // namespace

void pruneLinks(World& w) {
    w.links.remove_if([](const LinkPtr& l) { return l->state == DeathLink::State::kDone; });
}

bool hasLinksLocked(const AIBinder* proxy) {
    for (const auto& link : world().links) {
        if (link->proxy == proxy && link->state == DeathLink::State::kLinked) return true;
    }
    return false;
}

void dropLinksOfLocked(const Process* process, Garbage* garbage, bool tellOwner) {
    for (auto& link : world().links) {
        if (link->owner.get() != process || link->state == DeathLink::State::kDone) continue;
        link->state = DeathLink::State::kDone;
        if (tellOwner) garbage->unlinked.push_back(UnlinkedCall{link->onUnlinked, link->cookie});
    }
    pruneLinks(world());
}

void orphanLinksLocked(const AIBinder* proxy) {
    for (auto& link : world().links) {
        if (link->proxy != proxy) continue;
        // One being notified finishes its delivery, which no longer needs the proxy.
        if (link->state == DeathLink::State::kLinked) link->state = DeathLink::State::kOrphaned;
        link->proxy = nullptr;
    }
}

void queueDeathLocked(AIBinder* proxy) {
    World& w = world();
    if (proxy->deathQueued || proxy->deathReceived || !proxy->owner->alive) return;
    proxy->deathQueued = true;
    ++proxy->weak;
    Work work;
    work.died = proxy;
    if (w.deathsHeld) {
        w.heldDeaths.emplace_back(proxy->owner, std::move(work));
    } else {
        enqueue(proxy->owner.get(), std::move(work));
    }
}

// The links of the proxy, one after another in the order they were made, as a device sends its
// obituaries. Each link is taken just before its onBinderDied; one unlinked, or whose recipient
// went, before its turn is skipped. After its onBinderDied the link is gone, and its onUnlinked
// runs on this thread.
void deliverDeath(AIBinder* proxy) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    proxy->deathQueued = false;
    if (!proxy->released && proxy->owner->alive) {
        proxy->deathReceived = true;
        std::vector<LinkPtr> links;
        for (const auto& link : w.links) {
            if (link->proxy == proxy && link->state == DeathLink::State::kLinked) {
                links.push_back(link);
            }
        }
        for (const auto& link : links) {
            if (link->state != DeathLink::State::kLinked) continue;
            link->state = DeathLink::State::kNotifying;
            if (w.holdStartedDeliveries) {
                // The window a device has between taking the link and calling onBinderDied: an
                // unlink (STATUS_DEAD_OBJECT) or a delete in it returns, and the call still comes.
                ++w.heldDeliveries;
                w.deliveryChanged.notify_all();
                w.deliveryChanged.wait(lock, [&] { return !w.holdStartedDeliveries; });
                --w.heldDeliveries;
            }
            lock.unlock();
            link->onDied(link->cookie);
            lock.lock();
            if (!link->released && link->proxy == nullptr) {
                link->state = DeathLink::State::kOrphaned;
                link->notified = true;
                continue;
            }
            link->state = DeathLink::State::kDone;
            UnlinkedCall unlinked{link->onUnlinked, link->cookie};
            lock.unlock();
            unlinked.run();
            lock.lock();
        }
        pruneLinks(w);
    }
    decWeakLocked(proxy);
}

void holdStartedDeathDeliveries(bool hold) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.holdStartedDeliveries = hold;
    w.deliveryChanged.notify_all();
}

void waitForHeldDeathDelivery() {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.deliveryChanged.wait(lock, [&] { return w.heldDeliveries > 0; });
}

void setDeathNotificationsHeld(bool held) {
    std::lock_guard<std::mutex> lock(world().mutex);
    world().deathsHeld = held;
}

void releaseDeathNotifications() {
    World& w = world();
    Garbage garbage;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.deathsHeld = false;
    for (auto& [process, work] : w.heldDeaths) {
        if (process->alive) {
            enqueue(process.get(), std::move(work));
        } else {
            // The notification has nowhere to go.
            discardLocked(std::move(work), &garbage);
        }
    }
    w.heldDeaths.clear();
}

}  // namespace host::binder

// ---- Death notifications ----

namespace {

using host::binder::DeathLink;

// The recipient's own lock, as a device takes it around link and unlink. Taken again by the same
// thread (from an onUnlinked that these run) it would deadlock on a device.
class RecipientCall {
  public:
    RecipientCall(AIBinder_DeathRecipient* recipient, const char* call) : recipient(recipient) {
        if (recipient->callHolder.load() == std::this_thread::get_id()) {
            host::binder::internal::fatal(call,
                                          "called from inside an onUnlinked of the same recipient, "
                                          "whose lock is held: this deadlocks on a device");
        }
        recipient->callMutex.lock();
        recipient->callHolder.store(std::this_thread::get_id());
    }
    ~RecipientCall() {
        recipient->callHolder.store(std::thread::id());
        recipient->callMutex.unlock();
    }
    RecipientCall(const RecipientCall&) = delete;
    RecipientCall& operator=(const RecipientCall&) = delete;

  private:
    AIBinder_DeathRecipient* recipient;
};

// The recipient's shared owner; a recipient that was deleted or never made ends the process, as
// its use after free would on a device.
std::shared_ptr<AIBinder_DeathRecipient> liveRecipientLocked(AIBinder_DeathRecipient* recipient,
                                                             const char* call) {
    auto& w = host::binder::world();
    auto it = w.recipients.find(recipient);
    if (it == w.recipients.end()) {
        host::binder::internal::fatal(call, "the death recipient was already deleted");
    }
    return it->second;
}

std::shared_ptr<AIBinder_DeathRecipient> liveRecipient(AIBinder_DeathRecipient* recipient,
                                                       const char* call) {
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return liveRecipientLocked(recipient, call);
}

}  // namespace

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(
        AIBinder_DeathRecipient_onBinderDied onBinderDied) {
    AIBinder_DeathRecipient* recipient = nullptr;
    if (onBinderDied != nullptr) {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        auto shared = std::make_shared<AIBinder_DeathRecipient>();
        shared->onDied = onBinderDied;
        shared->number = w.nextRecipient++;
        recipient = shared.get();
        w.recipients[recipient] = std::move(shared);
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_DeathRecipient_new", "",
                            host::binder::recipientText(recipient));
    return recipient;
}

void AIBinder_DeathRecipient_setOnUnlinked(AIBinder_DeathRecipient* recipient,
                                           AIBinder_DeathRecipient_onBinderUnlinked onUnlinked) {
    if (recipient == nullptr) return;
    {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Links made before keep the callback they were made with.
        liveRecipientLocked(recipient, "AIBinder_DeathRecipient_setOnUnlinked")->onUnlinked =
                onUnlinked;
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_DeathRecipient_setOnUnlinked",
                            host::binder::recipientText(recipient), "");
}

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
    if (recipient == nullptr) return;
    std::string text = host::binder::recipientText(recipient);
    std::shared_ptr<AIBinder_DeathRecipient> owner;
    std::vector<host::binder::UnlinkedCall> unlinked;
    {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        owner = liveRecipientLocked(recipient, "AIBinder_DeathRecipient_delete");
        w.recipients.erase(recipient);
        // Its links go with it; one being notified now still gets its call, and its onUnlinked
        // after that.
        owner->deleted = true;
        for (auto& link : w.links) {
            if (link->recipient != owner) continue;
            if (link->state == DeathLink::State::kNotifying) {
                link->released = true;
            } else if (link->state != DeathLink::State::kDone) {
                link->state = DeathLink::State::kDone;
                unlinked.push_back({link->onUnlinked, link->cookie});
            }
        }
        host::binder::pruneLinks(w);
    }
    for (const auto& call : unlinked) call.run();
    if (host::binder::tracing()) host::binder::trace("AIBinder_DeathRecipient_delete", text, "");
}

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    std::string args = host::binder::tracing() ? host::binder::linkText(binder, recipient, cookie)
                                               : std::string();
    if (binder == nullptr || recipient == nullptr) {
        if (host::binder::tracing())
            host::binder::trace("AIBinder_linkToDeath", args,
                                std::to_string(STATUS_UNEXPECTED_NULL));
        return STATUS_UNEXPECTED_NULL;
    }
    binder_status_t status = STATUS_OK;
    {
        // Checked before its lock is taken: a deleted recipient's lock is gone too.
        std::shared_ptr<AIBinder_DeathRecipient> shared =
                liveRecipient(recipient, "AIBinder_linkToDeath");
        RecipientCall call(recipient, "AIBinder_linkToDeath");
        host::binder::UnlinkedCall refused{nullptr, cookie};
        std::vector<host::binder::UnlinkedCall> pruned;
        {
            auto& w = host::binder::world();
            std::lock_guard<std::mutex> lock(w.mutex);
            if (binder->local) {
                // Only proxies die; a local object cannot be watched.
                status = STATUS_INVALID_OPERATION;
            } else if (!binder->holdsNode || binder->deathReceived) {
                // Refused only once this process was told of the death.
                status = STATUS_DEAD_OBJECT;
            } else {
                auto link = std::make_shared<DeathLink>();
                link->proxy = binder;
                link->owner = binder->owner;
                link->recipient = shared;
                link->cookie = cookie;
                link->onDied = shared->onDied;
                link->onUnlinked = shared->onUnlinked;
                w.links.push_back(std::move(link));
                // A link to an object already dead is told of the death at once.
                if (!binder->node->owner->alive) host::binder::queueDeathLocked(binder);
                // Notified links that could not remove themselves go now.
                for (auto& old : w.links) {
                    if (old->recipient != shared || !old->notified ||
                        old->state != DeathLink::State::kOrphaned) {
                        continue;
                    }
                    old->state = DeathLink::State::kDone;
                    pruned.push_back({old->onUnlinked, old->cookie});
                }
                host::binder::pruneLinks(w);
            }
            if (status != STATUS_OK) refused.onUnlinked = shared->onUnlinked;
        }
        // A refused link is unlinked at once, before the call returns, under the recipient's
        // lock; so are the pruned ones.
        refused.run();
        for (const auto& call : pruned) call.run();
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_linkToDeath", args, std::to_string(status));
    return status;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    std::string args = host::binder::tracing() ? host::binder::linkText(binder, recipient, cookie)
                                               : std::string();
    binder_status_t status = STATUS_UNEXPECTED_NULL;
    if (binder != nullptr && recipient != nullptr) {
        std::shared_ptr<AIBinder_DeathRecipient> shared =
                liveRecipient(recipient, "AIBinder_unlinkToDeath");
        RecipientCall call(recipient, "AIBinder_unlinkToDeath");
        host::binder::UnlinkedCall unlinked{nullptr, cookie};
        {
            auto& w = host::binder::world();
            std::lock_guard<std::mutex> lock(w.mutex);
            // The latest matching link first, as a device searches; a local binder never has one.
            status = STATUS_NAME_NOT_FOUND;
            for (auto it = w.links.rbegin(); it != w.links.rend(); ++it) {
                const auto& link = *it;
                if (link->proxy != binder || link->recipient != shared || link->cookie != cookie) {
                    continue;
                }
                if (link->state == DeathLink::State::kNotifying) {
                    // Its onBinderDied may still be on its way; its onUnlinked follows that.
                    status = STATUS_DEAD_OBJECT;
                    link->released = true;
                    break;
                }
                if (link->state != DeathLink::State::kLinked) continue;
                // Removed either way; once the death is being delivered, the object is dead.
                status = binder->deathReceived ? STATUS_DEAD_OBJECT : STATUS_OK;
                link->state = DeathLink::State::kDone;
                unlinked.onUnlinked = link->onUnlinked;
                break;
            }
            host::binder::pruneLinks(w);
        }
        unlinked.run();
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_unlinkToDeath", args, std::to_string(status));
    return status;
}
