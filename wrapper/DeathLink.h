// The cookie of a wrapper's death link. Binder may still deliver a death already under way after
// the unlink and the recipient's deletion have returned, and it says when it is done with a link
// through the recipient's onUnlinked. So the cookie is not the wrapper: it is an object of its
// own that carries what the notification needs, and binder owns it until onUnlinked frees it.
#pragma once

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

    // The onUnlinked callback of every wrapper's recipient. Binder runs it once per link call, a
    // refused one included.
    static void OnUnlinked(void* cookie) { delete static_cast<DeathLink*>(cookie); }

    HalDiedCallback Callback() const { return callback; }
    const void* Wrapper() const { return wrapper; }

  private:
    const HalDiedCallback callback;
    const void* const wrapper;
};

}  // namespace vok
