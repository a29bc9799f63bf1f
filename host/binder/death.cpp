// Death links: recipients, links per proxy, and notifications. A process learns of an object's
// death through a proxy with links: once, on one of its binder threads, every link of the proxy
// in the order they were made. Until then the proxy does not know, so links to it still succeed.
#include <android/binder_ibinder.h>
#include <host/binder_control.h>

#include <cstdio>
#include <utility>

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

// Why a death-link call on binder cannot proceed, or STATUS_OK.
binder_status_t linkTargetStatus(const AIBinder* binder, const AIBinder_DeathRecipient* recipient) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    // Only proxies die; a local object cannot be watched.
    if (binder->local) return STATUS_INVALID_OPERATION;
    return STATUS_OK;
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
            // Unlinked, or its recipient deleted, by an earlier notification.
            if (link->state != DeathLink::State::kLinked || link->recipient->deleted) continue;
            link->state = DeathLink::State::kNotifying;
            std::shared_ptr<AIBinder_DeathRecipient> recipient = link->recipient;
            lock.unlock();
            recipient->onDied(link->cookie);
            recipient.reset();
            lock.lock();
            // A delivered notification takes its link with it.
            link->state = DeathLink::State::kDone;
        }
        pruneLinks(w);
    }
    decWeakLocked(proxy);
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

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
    if (recipient == nullptr) return;
    std::string text = host::binder::recipientText(recipient);
    std::shared_ptr<AIBinder_DeathRecipient> owner;
    {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.recipients.find(recipient);
        if (it == w.recipients.end()) return;
        owner = std::move(it->second);
        w.recipients.erase(it);
        // Its links go with it, including notifications not yet delivered.
        owner->deleted = true;
        for (auto& link : w.links) {
            if (link->recipient == owner) link->state = host::binder::DeathLink::State::kDone;
        }
        host::binder::pruneLinks(w);
    }
    if (host::binder::tracing()) host::binder::trace("AIBinder_DeathRecipient_delete", text, "");
}

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = host::binder::linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.recipients.find(recipient);
        if (!binder->holdsNode || binder->deathReceived) {
            // Refused only once this process was told of the death.
            status = STATUS_DEAD_OBJECT;
        } else if (it == w.recipients.end()) {
            status = STATUS_BAD_VALUE;
        } else {
            w.links.push_back(std::make_shared<host::binder::DeathLink>(
                    host::binder::DeathLink{binder, it->second, cookie}));
            // A link to an object already dead is told of the death at once.
            if (!binder->node->owner->alive) host::binder::queueDeathLocked(binder);
        }
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_linkToDeath", args, std::to_string(status));
    return status;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = host::binder::linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        status = STATUS_NAME_NOT_FOUND;
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto& link : w.links) {
            if (link->proxy != binder || link->recipient.get() != recipient ||
                link->cookie != cookie || link->state == host::binder::DeathLink::State::kDone) {
                continue;
            }
            // Removed either way; once the death is being delivered, the object is dead.
            status = binder->deathReceived ? STATUS_DEAD_OBJECT : STATUS_OK;
            link->state = host::binder::DeathLink::State::kDone;
            break;
        }
        host::binder::pruneLinks(w);
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_unlinkToDeath", args, std::to_string(status));
    return status;
}
