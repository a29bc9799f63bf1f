// The motion callback stub against arbitrary transactions from its service's side.
#include <AidlMotionClientListener.h>

#include <atomic>

#include "listener_fuzz.h"

namespace motion = aidl::vendor::zantu::hardware::motion;

// What the callable received; it runs on the listener's binder threads.
std::atomic<uint64_t> received{0};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto peer = vok::fuzz::ListenerPeer::create<motion::IMotionCallback>(
            [] {
                return ndk::SharedRefBase::make<AidlMotionClientListener>(
                               [](int32_t, std::vector<int32_t>) { ++received; })
                        ->asBinder();
            },
            "fuzz.motion.callback");
    peer->transact(data, size);
    return 0;
}
