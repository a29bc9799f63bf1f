#include "DeathLink.h"

#include <utility>

namespace vok {

void* DeathLink::NewCookie(std::shared_ptr<DeathLink> link) {
    DeathLink* named = link.get();
    named->cookie = new std::shared_ptr<DeathLink>(std::move(link));
    return named->cookie;
}

DeathLink& DeathLink::Of(void* cookie) {
    return **static_cast<std::shared_ptr<DeathLink>*>(cookie);
}

void DeathLink::OnUnlinked(void* cookie) {
    std::unique_ptr<std::shared_ptr<DeathLink>> owned(
            static_cast<std::shared_ptr<DeathLink>*>(cookie));
    (*owned)->MarkUnlinked();
}

HalDiedCallback DeathLink::Deliver() {
    delivering.store(std::this_thread::get_id());
    return callback;
}

void DeathLink::AwaitUnlinked() {
    if (unlinked.load() || delivering.load() == std::this_thread::get_id()) return;
    // Counted before the flag is read again, so that MarkUnlinked either sees a waiter or is
    // seen by it.
    waiting.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return unlinked.load(); });
    }
    waiting.fetch_sub(1);
}

void DeathLink::MarkUnlinked() {
    unlinked.store(true);
    if (waiting.load() == 0) return;
    // Taken once, so that a waiter between its test and its wait is not missed.
    { std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
}

}  // namespace vok
