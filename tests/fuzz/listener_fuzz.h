// Feeds one listener stub arbitrary transactions through the host binder: the listener lives in
// a process of its own and the fuzzer, in the host process, holds a proxy of it as a service
// would, and sends it any code with any parcel bytes.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <host/binder_control.h>
#include <host/log_capture.h>
#include <internal.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vok::fuzz {

class ListenerPeer {
  public:
    // make creates the listener; it runs in the listener's process.
    template <typename Interface>
    static std::unique_ptr<ListenerPeer> create(std::function<ndk::SpAIBinder()> make,
                                                const char* name) {
        // The listener's log lines are formatted as ever, and dropped: stderr would slow every
        // run down.
        host::log::addSink([](const host::log::Entry&) {});
        auto peer = std::make_unique<ListenerPeer>();
        peer->process = host::binder::createProcess("listener", 4);
        host::binder::runInProcess(peer->process, [&] {
            ndk::SpAIBinder listener = make();
            // A fuzzer with no peer would test nothing.
            if (AServiceManager_addService(listener.get(), name) != EX_NONE) abort();
        });
        peer->proxy = ndk::SpAIBinder(AServiceManager_checkService(name));
        // Associates the proxy with the interface's class, as the service's fromBinder does.
        (void)Interface::fromBinder(peer->proxy);
        return peer;
    }

    // First byte: mostly one of the interface's own codes, else any code from bytes 2 to 5;
    // one bit of the second picks a oneway call. The rest is the parcel.
    void transact(const uint8_t* data, size_t size) {
        if (size < 2) return;
        transaction_code_t code = FIRST_CALL_TRANSACTION + data[0] % 4;
        binder_flags_t flags = (data[1] & 1) ? FLAG_ONEWAY : 0;
        size_t skip = 2;
        if (data[0] >= 0xf0 && size >= 6) {
            code = static_cast<transaction_code_t>(data[2] | data[3] << 8 | data[4] << 16 |
                                                   static_cast<uint32_t>(data[5]) << 24);
            skip = 6;
        }
        AParcel* in = nullptr;
        if (AIBinder_prepareTransaction(proxy.get(), &in) != STATUS_OK) return;
        // After the interface token, which the listener checks first.
        in->data.insert(in->data.end(), data + skip, data + size);
        AParcel* out = nullptr;
        AIBinder_transact(proxy.get(), code, &in, &out, flags);
        if (out != nullptr) AParcel_delete(out);
        // A oneway call has run before the next input.
        if (flags & FLAG_ONEWAY) host::binder::waitUntilIdle();
    }

  private:
    host::binder::ProcessHandle process;
    ndk::SpAIBinder proxy;
};

}  // namespace vok::fuzz
