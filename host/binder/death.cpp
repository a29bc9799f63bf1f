// Death notifications: recipients, links and their delivery, and notifications held back.
#include <android/binder_ibinder.h>
#include <host/binder_control.h>

#include <cstdio>
#include <mutex>

#include "internal.h"

namespace host::binder {

void pruneLinks(World& w) {
    w.links.remove_if([](const LinkPtr& l) { return l->state == DeathLink::State::kDone; });
}

void deliverDeath(const LinkPtr& link) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    std::shared_ptr<AIBinder_DeathRecipient> recipient = link->recipient;
    bool deliver = link->state == DeathLink::State::kPending && !recipient->deleted;
    void* cookie = link->cookie;
    link->state = DeathLink::State::kDone;
    pruneLinks(w);
    lock.unlock();
    if (deliver) recipient->onDied(cookie);
}

void setDeathNotificationsHeld(bool held) {
    std::lock_guard<std::mutex> lock(world().mutex);
    world().deathsHeld = held;
}

void releaseDeathNotifications() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.deathsHeld = false;
    for (auto& [process, work] : w.heldDeaths) {
        if (!process->alive) continue;  // the notification has nowhere to go
        enqueue(process.get(), std::move(work));
    }
    w.heldDeaths.clear();
}

std::string recipientText(const AIBinder_DeathRecipient* recipient) {
    return recipient == nullptr ? "null" : "R" + std::to_string(recipient->number);
}

namespace {

std::string pointerText(const void* p) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%p", p);
    return buffer;
}

// "BINDER, RECIPIENT, COOKIE" as the trace shows a death link.
std::string linkText(const AIBinder* binder, const AIBinder_DeathRecipient* recipient,
                     const void* cookie) {
    return internal::describe(binder) + ", " + recipientText(recipient) + ", " +
           pointerText(cookie);
}

}  // namespace

}  // namespace host::binder

// ---- Death notifications ----

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(
        AIBinder_DeathRecipient_onBinderDied onBinderDied) {
    AIBinder_DeathRecipient* recipient = nullptr;
    if (onBinderDied != nullptr) {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        auto& w = host::binder::world();
        auto shared = std::make_shared<AIBinder_DeathRecipient>();
        shared->onDied = onBinderDied;
        shared->number = w.nextRecipient++;
        recipient = shared.get();
        w.recipients[recipient] = std::move(shared);
    }
    host::binder::trace("AIBinder_DeathRecipient_new", "", host::binder::recipientText(recipient));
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
    host::binder::trace("AIBinder_DeathRecipient_delete", text, "");
}

namespace {

// Why a death-link call on binder cannot proceed, or STATUS_OK.
binder_status_t linkTargetStatus(const AIBinder* binder, const AIBinder_DeathRecipient* recipient) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    // Only proxies die; a local object cannot be watched.
    if (binder->local) return STATUS_INVALID_OPERATION;
    return STATUS_OK;
}

}  // namespace

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!binder->holdsNode || !binder->node->owner->alive) {
            status = STATUS_DEAD_OBJECT;
        } else {
            auto it = w.recipients.find(recipient);
            if (it == w.recipients.end()) {
                status = STATUS_BAD_VALUE;
            } else {
                w.links.push_back(std::make_shared<host::binder::DeathLink>(
                        host::binder::DeathLink{binder, it->second, cookie}));
            }
        }
    }
    host::binder::trace("AIBinder_linkToDeath", args, std::to_string(status));
    return status;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    std::string args = host::binder::linkText(binder, recipient, cookie);
    binder_status_t status = linkTargetStatus(binder, recipient);
    if (status == STATUS_OK) {
        status = STATUS_NAME_NOT_FOUND;
        auto& w = host::binder::world();
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto& link : w.links) {
            if (link->proxy != binder || link->recipient.get() != recipient ||
                link->cookie != cookie || link->state == host::binder::DeathLink::State::kDone) {
                continue;
            }
            // A notification still on its way is cancelled, but the object is dead.
            status = link->state == host::binder::DeathLink::State::kLinked ? STATUS_OK
                                                                            : STATUS_DEAD_OBJECT;
            link->state = host::binder::DeathLink::State::kDone;
            break;
        }
        if (status == STATUS_NAME_NOT_FOUND && !binder->node->owner->alive) {
            status = STATUS_DEAD_OBJECT;
        }
        host::binder::pruneLinks(w);
    }
    host::binder::trace("AIBinder_unlinkToDeath", args, std::to_string(status));
    return status;
}
