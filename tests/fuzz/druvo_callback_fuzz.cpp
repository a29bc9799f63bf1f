// The camera always-on callback stub against arbitrary transactions from its service's side.
#include <AidlDruvoClientListener.h>

#include <atomic>

#include "listener_fuzz.h"

namespace druvo = aidl::vendor::zantu::hardware::camera::druvo;

// What the callable received; it runs on the listener's binder threads.
std::atomic<uint64_t> received{0};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto peer = vok::fuzz::ListenerPeer::create<druvo::IDRUVOServiceCallBack>(
            [] {
                return ndk::SharedRefBase::make<AidlDruvoClientListener>(
                               [](int32_t, std::vector<int32_t>, std::vector<int64_t>) {
                                   ++received;
                               })
                        ->asBinder();
            },
            "fuzz.druvo.callback");
    peer->transact(data, size);
    return 0;
}
