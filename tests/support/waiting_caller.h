// A second caller let in while the library is held inside a call of its own (at a pause, at a
// look-up) with its lock taken: the test starts it from that point and is handed back once it
// waits for the library's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace vok::test {

class WaitingCaller {
  public:
    explicit WaitingCaller(std::function<int32_t()> call);
    // Joins the call's thread.
    ~WaitingCaller();
    WaitingCaller(const WaitingCaller&) = delete;
    WaitingCaller& operator=(const WaitingCaller&) = delete;

    // From the held point: starts the call on a thread of its own, and returns once that thread
    // waits for a lock of the library, or once the call has returned without waiting (which the
    // test's timeline then shows).
    void start();
    // Once the library is let go: waits for the call to return and gives its result; a failure
    // if it was never started. Once only.
    int32_t result();

  private:
    const std::function<int32_t()> call;
    std::thread thread;
    std::atomic<int32_t> answer{0};
    std::atomic<bool> returned{false};
};

}  // namespace vok::test
