// A bounded stress: caller threads make every kind of call while a fault thread SIGKILLs the
// watched services and starts new processes. Afterwards every registration the library
// promised (answered 0) is held by the live service and reaches its callable, and no thread is
// stuck.
#include <VokClient.h>
#include <gmock/gmock.h>

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace vok::realbinder::test {
namespace {

constexpr int kCallers = 4;
constexpr int kCallsPerCaller = 160;
constexpr int kDeaths = 12;
constexpr Service kWatched[] = {Service::Ao, Service::Druvo, Service::Motion};

class StressTest : public RealBinderTest {
  protected:
    // The pipelines of caller t are its own, so the last answer 0 of each decides it.
    static int32_t pipeline(int caller, int i) { return 100 + caller * 10 + (i / 4) % 3; }

    void caller(int t) {
        for (int i = 0; i < kCallsPerCaller; ++i) {
            switch (i % 4) {
                case 0: {
                    int32_t p = pipeline(t, i);
                    if (VokAoRegisterListener(
                                [this, p](int32_t, uint32_t, std::string) {
                                    results.add(std::to_string(p));
                                },
                                p, 1, t) == kVokOk) {
                        setAo(p, true);
                    }
                    break;
                }
                case 1: {
                    int32_t p = pipeline(t, i + 4);
                    if (VokAoUnregisterListener(p, 1) == kVokOk) setAo(p, false);
                    break;
                }
                case 2:
                    if (t == 0) {
                        // Only this caller touches the camera always-on types.
                        uint32_t type = 1 + (i / 4) % 3;
                        bool registering = (i / 12) % 2 == 0;
                        int32_t result = registering ? VokDruvoRegisterClient(
                                                               [](int32_t, std::vector<int32_t>,
                                                                  std::vector<int64_t>) {},
                                                               type)
                                                     : VokDruvoUnregisterClient(type);
                        if (result == kVokOk) setDruvo(type, registering);
                    } else if (i % 8 == 2) {
                        VokMotionStartMotionReco((t * 7 + i) % 64);
                    } else {
                        VokMotionStopMotionReco((t * 7 + i) % 64);
                    }
                    break;
                default: {
                    const uint8_t byte = static_cast<uint8_t>(i);
                    VokFaceIdSendCommand(i, &byte, 1);
                    VokSendCommonData(t, i);
                    VokAoRunCommandWithParams("stress", std::to_string(i));
                    break;
                }
            }
        }
    }

    bool faults() {
        for (int k = 0; k < kDeaths; ++k) {
            Service service = kWatched[k % 3];
            bool done = k % 2 == 0 ? services().restart(service)
                                   : services().kill(service) && services().start(service);
            if (!done) {
                ADD_FAILURE() << "death " << k << " of " << host::device::serviceName(service)
                              << " failed";
                return false;
            }
        }
        return true;
    }

    void setAo(int32_t p, bool registered) {
        std::lock_guard<std::mutex> lock(mutex);
        aoPromised[p] = registered;
    }
    void setDruvo(uint32_t type, bool registered) {
        std::lock_guard<std::mutex> lock(mutex);
        if (registered) {
            druvoPromised.insert(static_cast<int32_t>(type));
        } else {
            druvoPromised.erase(static_cast<int32_t>(type));
        }
    }

    std::mutex mutex;
    std::map<int32_t, bool> aoPromised;
    std::set<int32_t> druvoPromised;
    Recorder results;
};

TEST_F(StressTest, NothingLostNobodyStuck) {
    ASSERT_EQ(VokMotionRegisterCallback([](int32_t, std::vector<int32_t>) {}), kVokOk);
    std::vector<std::future<void>> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.push_back(std::async(std::launch::async, [this, t] { caller(t); }));
    }
    std::future<bool> faulting = std::async(std::launch::async, [this] { return faults(); });
    for (auto& c : callers) {
        ASSERT_EQ(c.wait_for(Supervisor::kWaitLimit), std::future_status::ready)
                << "a caller is stuck";
    }
    ASSERT_EQ(faulting.wait_for(Supervisor::kWaitLimit), std::future_status::ready)
            << "the fault thread is stuck";
    ASSERT_TRUE(faulting.get());

    // One call per client brings any records still waiting to the live service before it
    // returns, whether a registration's notification got there first or not.
    for (Service service : kWatched) {
        if (!services().isRunning(service)) {
            ASSERT_TRUE(services().start(service));
        }
    }
    EXPECT_EQ(VokAoRunCommandWithParams("settle", ""), kVokOk);
    EXPECT_EQ(VokSendCommonData(0, 0), kVokOk);
    EXPECT_EQ(VokMotionSendInfo(0, {}), kVokOk);

    size_t expected = 0;
    for (const auto& [p, registered] : aoPromised) {
        SCOPED_TRACE(::testing::Message() << "pipeline " << p);
        EXPECT_EQ(services().aoListeners(p).size(), registered ? 1u : 0u);
        if (registered) {
            EXPECT_EQ(services().aoDone(p, 0, ""), 1);
            ++expected;
        }
    }
    std::set<int32_t> held;
    for (const host::device::DruvoClient& client : services().druvoClients()) {
        held.insert(client.clientType);
    }
    EXPECT_EQ(held, druvoPromised);
    EXPECT_EQ(services().motionCallbacks().size(), 1u);
    EXPECT_TRUE(results.waitFor(expected));
}

}  // namespace
}  // namespace vok::realbinder::test
