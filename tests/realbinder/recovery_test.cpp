// The three watched clients after a real SIGKILL of their service: every record goes to the new
// process and its callbacks arrive again, whether the new process is there for the recovery or
// comes only after the recovery gave up (through servicemanager's registration notification);
// and a recovery writes no ERROR line of the platform's.
#include <VokClient.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace vok::realbinder::test {
namespace {

using ::testing::ElementsAreArray;

struct WatchedClient {
    const char* name;
    Service service;
    const char* tag;
    // Makes the client's records; every call must answer 0.
    std::function<bool(Recorder&)> record;
    // What a new process of the service receives from the recovery.
    std::vector<std::string> replay;
    // Has the service call the recorded callable once; what the recorder then holds.
    std::function<int(Supervisor&)> deliver;
    std::string delivered;
};

void PrintTo(const WatchedClient& client, std::ostream* os) {
    *os << client.name;
}

const WatchedClient kClients[] = {
        {"ao",
         Service::Ao,
         "vok_zantu-ao",
         [](Recorder& seen) {
             return VokAoRegisterPipelineWithParams(3, "fast") == kVokOk &&
                    VokAoRegisterListener(
                            [&seen](int32_t errcode, uint32_t value, std::string data) {
                                seen.add(std::to_string(errcode) + " " + std::to_string(value) +
                                         " " + data);
                            },
                            3, 1, 2) == kVokOk;
         },
         {"svc ao init(\"3\")", "svc ao registerPipelineWithParams(3, \"fast\")",
          "svc ao registerListener(L1, 3, 1, 2)"},
         [](Supervisor& services) { return services.aoDone(3, 42, "again"); },
         "0 42 again"},
        {"druvo",
         Service::Druvo,
         "vok_zantu-druvo",
         [](Recorder& seen) {
             auto callback = [&seen](int32_t code, std::vector<int32_t>, std::vector<int64_t>) {
                 seen.add(std::to_string(code));
             };
             return VokDruvoRegisterClient(callback, 1) == kVokOk &&
                    VokDruvoRegisterClient(callback, 2) == kVokOk;
         },
         {"svc druvo getCapabilities()", "svc druvo registerClient(L1, 1, \"0\")",
          "svc druvo registerClient(L2, 2, \"0\")"},
         [](Supervisor& services) { return services.druvoEvent(2, 77, {}, {}); },
         "77"},
        {"motion",
         Service::Motion,
         "vok_zantu-motion",
         [](Recorder& seen) {
             return VokMotionRegisterCallback([&seen](int32_t type, std::vector<int32_t>) {
                        seen.add(std::to_string(type));
                    }) == kVokOk &&
                    VokMotionStartMotionReco(1) == kVokOk && VokMotionStartMotionReco(5) == kVokOk;
         },
         {"svc motion registerCallback(L1)", "svc motion startMotionReco(1, -1, 0)",
          "svc motion startMotionReco(5, -1, 0)"},
         [](Supervisor& services) { return services.motionEvent(9, {}); },
         "9"},
};

class RecoveryTest : public RealBinderTest, public ::testing::WithParamInterface<WatchedClient> {
  protected:
    const WatchedClient& client() const { return GetParam(); }
    // The records reach the running process, and its callbacks the callables, again.
    void expectRecordsAndCallbacksBack() {
        EXPECT_THAT(callsOf(client().service), ElementsAreArray(client().replay));
        seen.clear();
        EXPECT_EQ(client().deliver(services()), 1);
        ASSERT_TRUE(seen.waitFor(1));
        EXPECT_EQ(seen.items()[0], client().delivered);
    }
    // Lines of the platform (not of the library's four tags) at ERROR or above since mark.
    std::vector<std::string> platformErrors(size_t mark) const {
        std::vector<LogLine> lines = log();
        std::vector<std::string> out;
        for (size_t i = mark; i < lines.size(); ++i) {
            if (lines[i].tag.rfind("vok_zantu-", 0) != 0 && lines[i].priority >= 6) {
                out.push_back(formatLine(lines[i]));
            }
        }
        return out;
    }

    Recorder seen;
};

TEST_P(RecoveryTest, ANewProcessGetsEveryRecord) {
    ASSERT_TRUE(client().record(seen));
    services().clearCalls();
    // The new process is registered before the old one is SIGKILLed: the recovery finds it.
    ASSERT_TRUE(services().restart(client().service));
    expectRecordsAndCallbacksBack();
}

TEST_P(RecoveryTest, AProcessThatComesAfterTheRecoveryGaveUpGetsThemThroughItsRegistration) {
    ASSERT_TRUE(client().record(seen));
    ASSERT_TRUE(services().kill(client().service));
    // The look-ups failed: the records wait for servicemanager to tell of a registration.
    ASSERT_GE(LogWatch::instance().find(0,
                                        [&](const LogLine& line) {
                                            return line.tag == client().tag &&
                                                   line.text == std::string(client().name) +
                                                                        " getService failed !";
                                        }),
              0);
    services().clearCalls();
    size_t mark = LogWatch::instance().size();
    ASSERT_TRUE(services().start(client().service));
    std::string registered = std::string(client().name) + " Service registered, start recover !";
    ASSERT_GE(LogWatch::instance().waitFor(
                      mark,
                      [&](const LogLine& line) {
                          return line.tag == client().tag && line.text == registered;
                      },
                      Supervisor::kWaitLimit),
              0);
    ASSERT_TRUE(services().waitForCalls(client().service, client().replay.size()));
    expectRecordsAndCallbacksBack();
}

TEST_P(RecoveryTest, ARecoveryWritesNoErrorLineOfThePlatform) {
    ASSERT_TRUE(client().record(seen));
    size_t mark = LogWatch::instance().size();
    ASSERT_TRUE(services().restart(client().service));
    // The notification goes on after the recovery's last line: wait until it has returned.
    ASSERT_TRUE(Supervisor::waitForIdleBinderThreads());
    // Neither the unlink of the dead binder nor the promotion of a proxy whose last strong
    // reference went inside the notification, which the platform logs as errors.
    EXPECT_THAT(platformErrors(mark), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Watched, RecoveryTest, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::realbinder::test
