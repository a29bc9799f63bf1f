#include "waiting_caller.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "library_locks.h"

namespace vok::test {

WaitingCaller::WaitingCaller(std::function<int32_t()> call) : call(std::move(call)) {}

WaitingCaller::~WaitingCaller() {
    if (thread.joinable()) thread.join();
}

void WaitingCaller::start() {
    thread = std::thread([this] {
        answer = call();
        returned = true;
        locks::wake();
    });
    locks::waitForBlockedLocker([this] { return returned.load(); });
}

int32_t WaitingCaller::result() {
    if (!thread.joinable()) {
        ADD_FAILURE() << "the library never reached the point that starts the second call";
        return INT32_MIN;
    }
    thread.join();
    return answer.load();
}

}  // namespace vok::test
