// A fake's site in a service process of the real platform: the calls go to the supervisor over
// the events channel, the process dies by SIGKILL, callbacks are sent from threads of its own.
#pragma once

#include <android/binder_auto_utils.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control.h"
#include "fakes.h"

namespace vok::realbinder {

class ProcessSite : public host::device::internal::FakeSite {
  public:
    // Without an events channel (a process that init starts for a program) calls go nowhere.
    explicit ProcessSite(Channel events) : events(std::move(events)) {}

    void recordCall(host::device::ServiceCall call) override;
    std::string callbackName(const AIBinder* callback) override;
    std::optional<std::vector<int32_t>> druvoCapabilities() const override;
    int64_t druvoHandleStart() const override;
    std::optional<bool> takeKillTrap(host::device::Service service,
                                     const std::string& operation) override;
    void die(bool hold) override;
    bool runInProcess(std::function<void()> fn) override;

    void setDruvoCapabilities(std::optional<std::vector<int32_t>> types);
    void setDruvoHandleStart(int64_t start);
    void armKillTrap(const std::string& operation);
    // Sends an event that needs no acknowledgement.
    void notify(const Message& message);
    // Waits until every callback sender that runInProcess started has returned. The callbacks
    // are two-way calls, so by then the client has handled each one.
    void waitCallbacksSent();

  private:
    mutable std::mutex mutex;
    Channel events;
    std::optional<std::vector<int32_t>> capabilities = std::vector<int32_t>{1, 2, 3};
    int64_t handleStart = 1;
    std::set<std::string> traps;
    // Names by the binder the process holds for each callback; a weak reference tells a binder
    // still alive from a new one at a freed one's address.
    struct Named {
        ndk::ScopedAIBinder_Weak weak;
        const AIBinder* binder;
        int number;
    };
    std::vector<Named> names;
    int lastNumber = 0;
    std::mutex eventMutex;
    // Senders still running, shared with their threads (detached, they may outlive the site).
    struct Senders {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    std::shared_ptr<Senders> senders = std::make_shared<Senders>();
};

}  // namespace vok::realbinder
