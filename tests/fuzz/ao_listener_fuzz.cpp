// The AO listener stub against arbitrary transactions from its service's side.
#include <AidlAoClientListener.h>

#include <atomic>

#include "listener_fuzz.h"

namespace ao = aidl::vendor::zantu::hardware::aoservice;

// What the callable received; it runs on the listener's binder threads.
std::atomic<uint64_t> received{0};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto peer = vok::fuzz::ListenerPeer::create<ao::IAOServiceListener>(
            [] {
                return ndk::SharedRefBase::make<AidlAoClientListener>(
                               [](int32_t, uint32_t, std::string) { ++received; })
                        ->asBinder();
            },
            "fuzz.ao.listener");
    peer->transact(data, size);
    return 0;
}
