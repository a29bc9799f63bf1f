// The cookie of a wrapper's death link. Binder may still deliver a death already under way after
// the unlink and the recipient's deletion have returned, and it says when it is done with a link
// through the recipient's onUnlinked. So the cookie is not the wrapper: it is an object of its
// own that carries what the notification needs, and binder owns it until onUnlinked frees it.
#pragma once

#include <android/binder_auto_utils.h>

#include <utility>

#include "HalDiedCallback.h"

namespace vok {

class DeathLink {
  public:
    // callback: the client's death handler, as the wrapper holds it when it links; wrapper: the
    // wrapper's address, which the death line shows; binder: what is linked.
    DeathLink(HalDiedCallback callback, const void* wrapper, ndk::SpAIBinder binder)
        : callback(callback), wrapper(wrapper), binder(std::move(binder)) {}
    DeathLink(const DeathLink&) = delete;
    DeathLink& operator=(const DeathLink&) = delete;

    // The onUnlinked callback of every wrapper's recipient. Binder runs it once per link call, a
    // refused one included.
    static void OnUnlinked(void* cookie) { delete static_cast<DeathLink*>(cookie); }

    HalDiedCallback Callback() const { return callback; }
    const void* Wrapper() const { return wrapper; }

  private:
    const HalDiedCallback callback;
    const void* const wrapper;
    // Kept until binder is done with the link. After onBinderDied binder takes a strong reference
    // of its own to the dead proxy; the recovery drops the wrapper's inside the notification, and
    // were that the last one, the platform could not revive the proxy and would log an error.
    const ndk::SpAIBinder binder;
};

}  // namespace vok
