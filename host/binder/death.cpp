// Death links: recipients, links per proxy, and notifications. A process learns of an object's
// death through a proxy with links: once, on one of its binder threads, every link of the proxy
// in the order they were made. Until then the proxy does not know, so links to it still succeed.
#include <android/binder_ibinder.h>
#include <android/log.h>
#include <host/binder_control.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal.h"

namespace host::binder {

namespace {

// The recipient's own lock, as a device takes it around link and unlink. Taken again by the same
// thread (from an onUnlinked that these run) it would deadlock on a device.
class RecipientCall {
  public:
    RecipientCall(AIBinder_DeathRecipient* recipient, const char* call) : recipient(recipient) {
        if (recipient->callHolder.load() == std::this_thread::get_id()) {
            internal::fatal(call,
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

// What an unlink through a recipient did: its status, whether the proxy refused it (the
// device logs that), and the onUnlinked of the link it ended.
struct UnlinkOutcome {
    binder_status_t status = STATUS_NAME_NOT_FOUND;
    bool refusedByProxy = false;
    UnlinkedCall unlinked{nullptr, nullptr};
};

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

void orphanLinksLocked(const AIBinder* proxy, Garbage* garbage) {
    // From Android 15 the proxy's release takes its links out of their recipients.
    const bool endAtRelease = internal::platformLevel() >= 35;
    for (auto& link : world().links) {
        if (link->proxy != proxy) continue;
        if (link->state == DeathLink::State::kLinked) {
            if (endAtRelease) {
                link->state = DeathLink::State::kDone;
                garbage->unlinked.push_back(UnlinkedCall{link->onUnlinked, link->cookie});
            } else {
                link->state = DeathLink::State::kOrphaned;
            }
        } else if (link->state == DeathLink::State::kNotifying && endAtRelease) {
            // Its delivery holds it: onUnlinked follows that.
            link->released = true;
        }
        // One being notified finishes its delivery, which no longer needs the proxy.
        link->proxy = nullptr;
    }
    pruneLinks(world());
}

namespace {

UnlinkOutcome unlinkLocked(const AIBinder* binder,
                           const std::shared_ptr<AIBinder_DeathRecipient>& recipient,
                           void* cookie) {
    UnlinkOutcome outcome;
    outcome.unlinked.cookie = cookie;
    // The latest matching link still in its recipient's list first, as a device searches; a
    // local binder never has one.
    for (auto it = world().links.rbegin(); it != world().links.rend(); ++it) {
        const auto& link = *it;
        if (link->proxy != binder || link->recipient != recipient || link->cookie != cookie) {
            continue;
        }
        if (link->state == DeathLink::State::kNotifying && !link->released) {
            // Its onBinderDied may still be on its way; its onUnlinked follows that.
            outcome.status = STATUS_DEAD_OBJECT;
            outcome.refusedByProxy = true;
            link->released = true;
            break;
        }
        if (link->state != DeathLink::State::kLinked) continue;
        // Out of the list either way; once the death is being delivered, the proxy refuses it.
        outcome.refusedByProxy = binder->deathReceived;
        outcome.status = binder->deathReceived ? STATUS_DEAD_OBJECT : STATUS_OK;
        link->state = DeathLink::State::kDone;
        outcome.unlinked.onUnlinked = link->onUnlinked;
        break;
    }
    pruneLinks(world());
    return outcome;
}

void logUnlinkRefused(const UnlinkOutcome& outcome) {
    if (!outcome.refusedByProxy) return;
    internal::ndkLog(ANDROID_LOG_ERROR,
                     "unlinkToDeath: removed reference to death recipient but unlink failed: " +
                             internal::statusName(outcome.status));
}

}  // namespace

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

namespace {

// TransferDeathRecipient::binderDied's unlink after onBinderDied, under the recipient's lock.
void ownUnlink(const DeathLink& link) {
    UnlinkOutcome outcome;
    {
        RecipientCall call(link.recipient.get(), "a death notification's own unlink");
        {
            std::lock_guard<std::mutex> lock(world().mutex);
            // Deleted meanwhile: its links went with it.
            if (link.recipient->deleted || link.proxy == nullptr) return;
            outcome = unlinkLocked(link.proxy, link.recipient, link.cookie);
        }
        logUnlinkRefused(outcome);
        // Another link of the cookie ends inside the unlink, under the recipient's lock.
        outcome.unlinked.run();
    }
    if (outcome.status != STATUS_DEAD_OBJECT) {
        internal::ndkLog(ANDROID_LOG_WARN,
                         "Unlinking to dead binder resulted in: " + std::to_string(outcome.status));
    }
}

}  // namespace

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
            if (link->proxy == nullptr) {
                // binderDied promotes the proxy it told of; its last strong reference went inside
                // onBinderDied, and kernel IPC cannot bring it back.
                const std::string text = "attemptIncStrongHandle(" + std::to_string(proxy->handle) +
                                         "): Not supported";
                lock.unlock();
                internal::platformPrint(ANDROID_LOG_ERROR, "IPCThreadState", text);
                lock.lock();
            }
            // The delivery's own unlink, through the recipient, when both it and the proxy are
            // still there: the newest link with the cookie leaves the list, this one or a later
            // link of the same cookie, which then is never notified.
            if (!link->recipient->deleted && link->proxy != nullptr) {
                lock.unlock();
                ownUnlink(*link);
                lock.lock();
            }
            if (!link->released) {
                // Still in its recipient's list, told: the recipient's next link or its deletion
                // ends it.
                link->state = DeathLink::State::kOrphaned;
                link->notified = true;
                link->proxy = nullptr;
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
using host::binder::RecipientCall;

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

struct LinkLine {
    int priority;
    const char* tag;  // null: the program's name
    std::string text;
};

// With the world lock held: the lines a device writes as a link begins, in its order: from
// Android 15 the recipient's checks of the cookie, then the proxy's of the thread pool.
void linkLinesLocked(const AIBinder* binder,
                     const std::shared_ptr<AIBinder_DeathRecipient>& recipient, void* cookie,
                     std::vector<LinkLine>* lines) {
    auto& w = host::binder::world();
    if (host::binder::internal::platformLevel() >= 35) {
        bool again = false;
        for (const auto& link : w.links) {
            if (link->recipient == recipient && link->cookie == cookie &&
                (link->state == DeathLink::State::kLinked ||
                 link->state == DeathLink::State::kOrphaned ||
                 (link->state == DeathLink::State::kNotifying && !link->released))) {
                again = true;
            }
        }
        if (recipient->onUnlinked != nullptr && cookie != nullptr && again) {
            lines->push_back(LinkLine{
                    ANDROID_LOG_ERROR, nullptr,
                    "Attempting to AIBinder_linkToDeath with the same cookie with an onUnlink "
                    "callback. This will cause the onUnlinked callback to be called multiple "
                    "times with the same cookie, which is usually not intended."});
        }
        if (recipient->onUnlinked == nullptr && cookie != nullptr) {
            lines->push_back(LinkLine{
                    ANDROID_LOG_WARN, nullptr,
                    "AIBinder_linkToDeath is being called with a non-null cookie and no onUnlink "
                    "callback set. Use AIBinder_DeathRecipient_setOnUnlinked to manage the "
                    "lifetime of the cookie. This will become an abort."});
        }
    }
    const host::binder::Process* own = binder->owner.get();
    if (!binder->local && !own->poolStarted && own->joined == 0) {
        // The descriptor as the proxy caches it (the host asks for none here).
        lines->push_back(LinkLine{
                ANDROID_LOG_WARN, "BpBinder",
                "Linking to death on " + (binder->interfaceKnown ? binder->remoteDescriptor : "") +
                        " but there are no threads (yet?) listening to incoming transactions. See "
                        "ProcessState::startThreadPool and "
                        "ProcessState::setThreadPoolMaxThreadCount. Generally you should setup "
                        "the binder threadpool before other initialization steps."});
    }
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
        std::vector<LinkLine> lines;
        {
            auto& w = host::binder::world();
            std::lock_guard<std::mutex> lock(w.mutex);
            linkLinesLocked(binder, shared, cookie, &lines);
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
        for (const LinkLine& line : lines) {
            host::binder::internal::platformPrint(line.priority, line.tag, line.text);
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
        host::binder::UnlinkOutcome outcome;
        {
            std::lock_guard<std::mutex> lock(host::binder::world().mutex);
            outcome = host::binder::unlinkLocked(binder, shared, cookie);
        }
        status = outcome.status;
        host::binder::logUnlinkRefused(outcome);
        outcome.unlinked.run();
    }
    if (host::binder::tracing())
        host::binder::trace("AIBinder_unlinkToDeath", args, std::to_string(status));
    return status;
}
