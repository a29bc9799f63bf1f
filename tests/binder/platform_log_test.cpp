// The platform's own log lines on the paths this project reaches: the same text, priority and tag
// as Android's libbinder_ndk and libbinder write them (host/binder/README.md lists them).
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_process.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <host/binder_control.h>
#include <host/log_capture.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "test_service.h"

namespace binder_test {
namespace {

// "P/TAG: TEXT", with the program's own name as "<program>".
struct Captured {
    // Guards lines: the sink appends under it, and the test copies or clears under it.
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The sink is in place from the fixture's construction, before SetUp, so whatever SetUp logs is
// captured too. The tests that never clear the capture therefore also require starting the service
// to log nothing.
class PlatformLogTest : public BinderWorldTest {
  public:
    // Public because the case functions reach it through a PlatformLogTest&, which protected
    // access from the derived test class would not allow.
    RunningService running;

  protected:
    void SetUp() override {
        BinderWorldTest::SetUp();
        running = startService();
    }
    // Returns a copy, so the comparison and its failure output run without the lock.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(captured.mutex);
        return captured.lines;
    }

    // Declared before sink, so it is built first and destroyed last: the callback writes into it
    // through this.
    Captured captured;
    host::log::ScopedSink sink{[this](const host::log::Entry& entry) {
        std::string tag(entry.tag);
        // The program's name depends on how the test was started, so a fixed word replaces it and
        // the expected lines stay constant.
        if (tag == program_invocation_name) tag = "<program>";
        std::lock_guard<std::mutex> lock(captured.mutex);
        captured.lines.push_back(std::string(1, host::log::priorityLetter(entry.priority)) + "/" +
                                 tag + ": " + std::string(entry.text));
    }};
};

const std::string kAo = IAOService::descriptor;

TEST_F(PlatformLogTest, LinesOfTheCallsThisProjectMakes) {
    // The expected lines are the whole capture in order, so an extra line fails a case just as a
    // missing one does.
    struct Case {
        const char* name;
        std::function<void(PlatformLogTest&)> act;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
            {"a binder of another interface",
             [](PlatformLogTest&) {
                 EXPECT_FALSE(AIBinder_associateClass(lookUpBinder().get(), plainClass()));
             },
             {"E/<program>: associateClass: Expecting binder to have class 'test.IPlain' but "
              "descriptor is actually '" +
              kAo + "'."}},
            {"a dead binder whose interface is known",
             [](PlatformLogTest& t) {
                 ndk::SpAIBinder binder = lookUpBinder();
                 // This has to come before the kill: the expected line quotes the descriptor as
                 // cached, and a dead process can no longer be asked for it.
                 ASSERT_NE(IAOService::fromBinder(binder), nullptr);
                 host::binder::killProcess(t.running.process);
                 host::binder::waitUntilIdle();
                 EXPECT_EQ(AIBinder_ping(binder.get()), STATUS_DEAD_OBJECT);
                 EXPECT_FALSE(AIBinder_associateClass(binder.get(), plainClass()));
             },
             {"E/<program>: associateClass: Cannot associate class 'test.IPlain' to dead binder "
              "with cached descriptor '" +
              kAo + "'."}},
            {"a string cut short",
             [](PlatformLogTest&) {
                 AParcel* parcel = AParcel_create();
                 // 0xE2 opens a three-byte UTF-8 sequence, but the length of 1 cuts off the other
                 // two bytes. The conversion has no valid length then, hence the -1 in the line.
                 EXPECT_EQ(AParcel_writeString(parcel, "\xE2", 1), STATUS_BAD_VALUE);
                 AParcel_delete(parcel);
             },
             {"W/<program>: AParcel_writeString: Invalid string length: -1"}},
            {"a registration the service manager refuses",
             [](PlatformLogTest&) {
                 host::binder::refuseServiceNotifications(kAoInstance, true);
                 EXPECT_EQ(AServiceManager_registerForServiceNotifications(
                                   kAoInstance.c_str(), [](const char*, AIBinder*, void*) {},
                                   nullptr),
                           nullptr);
             },
             {"W/ServiceManagerCppClient: Failed to registerForNotifications for " + kAoInstance +
                      ": Status(-1, EX_SECURITY): ''",
              "E/<program>: Failed to register for service notifications for " + kAoInstance +
                      ": UNKNOWN_ERROR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Drops what restarting the service logged after the previous case. The block ends
            // before the case runs because the sink takes this same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(captured.mutex);
            captured.lines.clear();
        }
        c.act(*this);
        EXPECT_EQ(lines(), c.expected);
        // A case may leave a dead process or a refusal behind, so the next one gets a fresh world.
        // The comparison comes first, which keeps lines logged here out of it.
        host::binder::reset();
        host::binder::declareInstance(kAoInstance);
        running = startService();
    }
}

// BpBinder warns of a request larger than 300 KB, after the call and whatever it gave.
TEST_F(PlatformLogTest, ALargeRequestIsReported) {
    std::shared_ptr<IAOService> service = lookUp();
    ASSERT_NE(service, nullptr);
    // The limit is 307200 bytes. The first array has 307000, leaving 200 for the interface token
    // and the array's length; the second fills the limit by itself, so those push it over. The
    // small one must go first, since the capture is not cleared between rounds.
    for (size_t bytes : {size_t{300 * 1024 - 200}, size_t{300 * 1024}}) {
        ndk::SpAIBinder binder = service->asBinder();
        AParcel* in = nullptr;
        ASSERT_EQ(AIBinder_prepareTransaction(binder.get(), &in), STATUS_OK);
        std::vector<int8_t> data(bytes);
        ASSERT_EQ(AParcel_writeByteArray(in, data.data(), static_cast<int32_t>(data.size())),
                  STATUS_OK);
        // Read now, because the transaction takes the parcel and sets in to null.
        const int32_t size = AParcel_getDataSize(in);
        AParcel* out = nullptr;
        (void)AIBinder_transact(binder.get(), FIRST_CALL_TRANSACTION, &in, &out, 0);
        AParcel_delete(out);
        if (size > 300 * 1024) {
            EXPECT_EQ(lines(),
                      std::vector<std::string>{"W/BpBinder: Large outgoing transaction of " +
                                               std::to_string(size) +
                                               " bytes, interface descriptor " + kAo + ", code 1"});
        } else {
            EXPECT_TRUE(lines().empty());
        }
    }
}

// The receiver checks the interface token before the class sees the call.
TEST_F(PlatformLogTest, AWrongInterfaceTokenIsReportedByTheReceiver) {
    std::shared_ptr<IAOService> service = lookUp();
    ASSERT_NE(service, nullptr);
    ndk::SpAIBinder binder = service->asBinder();
    // A token of another interface, written by hand after the real one is skipped.
    AParcel* in = nullptr;
    ASSERT_EQ(AIBinder_prepareTransaction(binder.get(), &in), STATUS_OK);
    // Back to the start, so that the writes below replace the token AIBinder_prepareTransaction
    // put there.
    ASSERT_EQ(AParcel_setDataPosition(in, 0), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt32(in, 0), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt32(in, -1), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt32(in, 0x564e4452), STATUS_OK);
    // The length is 11 bytes, without the closing zero. The three words before it keep the token's
    // layout, so the check gets as far as the descriptor.
    ASSERT_EQ(AParcel_writeString(in, "test.IOther", 11), STATUS_OK);
    AParcel* out = nullptr;
    // The caller gets only the status, and out stays null on failure, so there is no reply to
    // delete.
    EXPECT_EQ(AIBinder_transact(binder.get(), FIRST_CALL_TRANSACTION, &in, &out, 0),
              STATUS_BAD_TYPE);
    EXPECT_EQ(lines(), std::vector<std::string>{"W/Parcel: **** enforceInterface() expected '" +
                                                kAo + "' but read 'test.IOther'"});
}

}  // namespace
}  // namespace binder_test
