// The cookie of a wrapper's death link. Binder may still deliver a death already under way after
// the unlink and the recipient's deletion have returned, and it says when it is done with a link
// through the recipient's onUnlinked. So the cookie is not the wrapper: it is an object of its
// own that carries what the notification needs and lives until onUnlinked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "HalDiedCallback.h"

namespace vok {

class DeathLink {
  public:
    // callback: the client's death handler, as the wrapper holds it when it links; wrapper: the
    // wrapper's address, which the death line shows.
    DeathLink(HalDiedCallback callback, const void* wrapper)
        : callback(callback), wrapper(wrapper) {}
    DeathLink(const DeathLink&) = delete;
    DeathLink& operator=(const DeathLink&) = delete;

    // A cookie for AIBinder_linkToDeath that shares link. From the link call on, binder owns it:
    // it is freed by OnUnlinked, which binder runs once per link call, refused ones included.
    static void* NewCookie(std::shared_ptr<DeathLink> link);
    static DeathLink& Of(void* cookie);
    // The onUnlinked callback of every wrapper's recipient.
    static void OnUnlinked(void* cookie);

    const void* Wrapper() const { return wrapper; }
    // The cookie NewCookie made for it, which names the link to AIBinder_unlinkToDeath.
    void* Cookie() const { return cookie; }
    // On the thread that delivers the death, before the handler runs: the handler to run.
    HalDiedCallback Deliver();
    // Returns once binder is done with the link: at once on the thread that delivers its death,
    // whose handler destroys the wrapper and is followed by onUnlinked; otherwise once onUnlinked
    // has run, so that no notification of the link starts after the wrapper is gone.
    void AwaitUnlinked();

  private:
    void MarkUnlinked();

    const HalDiedCallback callback;
    const void* const wrapper;
    void* cookie = nullptr;
    // Set and read without a lock, so that an unload with no death under way takes none: the
    // lock and the condition are used only by a wait.
    std::atomic<bool> unlinked{false};
    std::atomic<std::thread::id> delivering{};
    std::atomic<int> waiting{0};
    std::mutex mutex;
    std::condition_variable changed;
};

}  // namespace vok
