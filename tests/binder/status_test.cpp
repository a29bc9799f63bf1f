// Statuses as libbinder_ndk makes, reads and describes them: its pruning of statuses and
// exceptions, the status headers a parcel may carry, and a missing status.
#include <android/binder_auto_utils.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Expected {
    bool ok;
    binder_exception_t exception;
    binder_status_t status;
    std::string description;
};

void expectStatus(const ndk::ScopedAStatus& status, const Expected& expected) {
    EXPECT_EQ(status.isOk(), expected.ok);
    EXPECT_EQ(status.getExceptionCode(), expected.exception);
    EXPECT_EQ(status.getStatus(), expected.status);
    EXPECT_EQ(status.getDescription(), expected.description);
}

struct MadeCase {
    const char* name;
    AStatus* (*make)();
    Expected expected;
};

const std::string kFailed = "Status(-129, EX_TRANSACTION_FAILED): '";

// Every error status is a failed transaction carrying it, STATUS_UNEXPECTED_NULL too; a status
// or an exception outside the NDK's lists is folded into STATUS_UNKNOWN_ERROR or
// EX_TRANSACTION_FAILED.
TEST(StatusTest, MadeStatusesAreFoldedAsTheNdkDoes) {
    const MadeCase cases[] = {
            {"ok",
             [] { return AStatus_fromStatus(STATUS_OK); },
             {true, EX_NONE, STATUS_OK, "No error"}},
            {"dead object",
             [] { return AStatus_fromStatus(STATUS_DEAD_OBJECT); },
             {false, EX_TRANSACTION_FAILED, STATUS_DEAD_OBJECT, kFailed + "DEAD_OBJECT: '"}},
            {"unexpected null",
             [] { return AStatus_fromStatus(STATUS_UNEXPECTED_NULL); },
             {false, EX_TRANSACTION_FAILED, STATUS_UNEXPECTED_NULL,
              kFailed + "UNEXPECTED_NULL: '"}},
            {"status outside the list",
             [] { return AStatus_fromStatus(-EIO); },
             {false, EX_TRANSACTION_FAILED, STATUS_UNKNOWN_ERROR, kFailed + "UNKNOWN_ERROR: '"}},
            {"positive status",
             [] { return AStatus_fromStatus(1); },
             {false, EX_TRANSACTION_FAILED, STATUS_UNKNOWN_ERROR, kFailed + "UNKNOWN_ERROR: '"}},
            {"exception",
             [] { return AStatus_fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "busy"); },
             {false, EX_ILLEGAL_STATE, STATUS_OK, "Status(-5, EX_ILLEGAL_STATE): 'busy'"}},
            {"transaction failed",
             [] { return AStatus_fromExceptionCode(EX_TRANSACTION_FAILED); },
             {false, EX_TRANSACTION_FAILED, STATUS_FAILED_TRANSACTION,
              kFailed + "FAILED_TRANSACTION: '"}},
            {"exception outside the list",
             [] { return AStatus_fromExceptionCodeWithMessage(5, "odd"); },
             {false, EX_TRANSACTION_FAILED, STATUS_FAILED_TRANSACTION,
              kFailed + "FAILED_TRANSACTION: odd'"}},
            {"reply header exception",
             [] { return AStatus_fromExceptionCode(-128); },
             {false, EX_TRANSACTION_FAILED, STATUS_FAILED_TRANSACTION,
              kFailed + "FAILED_TRANSACTION: '"}},
            {"service-specific zero",
             [] { return AStatus_fromServiceSpecificErrorWithMessage(0, "none"); },
             {false, EX_SERVICE_SPECIFIC, STATUS_OK, "Status(-8, EX_SERVICE_SPECIFIC): '0: none'"}},
    };
    for (const MadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectStatus(ndk::ScopedAStatus(c.make()), c.expected);
    }
}

struct ReadCase {
    const char* name;
    std::vector<int32_t> words;
    Expected expected;
    std::string message;
};

// Headers as another process's libbinder may send them: a received exception outside the list
// is kept, reported as EX_TRANSACTION_FAILED but with no status; skipped headers are skipped
// whole.
TEST(StatusTest, ReceivedHeadersAreReadAsLibbinderReadsThem) {
    const int32_t aAndLoneSurrogate = static_cast<int32_t>(0xd8000061u);
    const ReadCase cases[] = {
            {"transaction failed",
             {EX_TRANSACTION_FAILED, 0, 0, 0},
             {false, EX_TRANSACTION_FAILED, STATUS_OK, kFailed + "OK: '"},
             ""},
            {"exception outside the list",
             {5, 0, 0, 0},
             {false, EX_TRANSACTION_FAILED, STATUS_OK, "Status(5, 5): ''"},
             ""},
            {"reply header, then no exception",
             {-128, 8, 99},
             {true, EX_NONE, STATUS_OK, "No error"},
             ""},
            {"parcelable blob",
             {EX_PARCELABLE, 0, 0, 0, 8, 99},
             {false, EX_PARCELABLE, STATUS_OK, "Status(-9, EX_PARCELABLE): ''"},
             ""},
            {"stack trace",
             {EX_ILLEGAL_STATE, 0, 0, 8, 1, 2},
             {false, EX_ILLEGAL_STATE, STATUS_OK, "Status(-5, EX_ILLEGAL_STATE): ''"},
             ""},
            // Count 2: 'a' and a lone surrogate, then the 0 unit; the surrogate is dropped.
            {"lone surrogate in the message",
             {EX_ILLEGAL_STATE, 2, aAndLoneSurrogate, 0, 0},
             {false, EX_ILLEGAL_STATE, STATUS_OK, "Status(-5, EX_ILLEGAL_STATE): 'a'"},
             "a"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAParcel parcel(AParcel_create());
        for (int32_t word : c.words) ASSERT_EQ(AParcel_writeInt32(parcel.get(), word), STATUS_OK);
        ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 0), STATUS_OK);
        ndk::ScopedAStatus status;
        ASSERT_EQ(AParcel_readStatusHeader(parcel.get(), status.getR()), STATUS_OK);
        expectStatus(status, c.expected);
        EXPECT_EQ(status.getMessage(), c.message);
        EXPECT_EQ(AParcel_getDataPosition(parcel.get()), AParcel_getDataSize(parcel.get()));
    }
}

// A message that does not convert to UTF-16 is sent empty; the header itself is written.
TEST(StatusTest, AMessageThatDoesNotConvertIsSentEmpty) {
    ndk::ScopedAStatus sent =
            ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "cut \xc3");
    ndk::ScopedAParcel parcel(AParcel_create());
    ASSERT_EQ(AParcel_writeStatusHeader(parcel.get(), sent.get()), STATUS_OK);
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 0), STATUS_OK);
    ndk::ScopedAStatus received;
    ASSERT_EQ(AParcel_readStatusHeader(parcel.get(), received.getR()), STATUS_OK);
    EXPECT_EQ(received.getExceptionCode(), EX_ILLEGAL_STATE);
    EXPECT_STREQ(received.getMessage(), "");
}

// A missing status is not OK (its getters would dereference it: see the abort cases).
TEST(StatusTest, AMissingStatusIsNotOk) {
    ndk::ScopedAStatus missing;
    EXPECT_FALSE(missing.isOk());
    EXPECT_TRUE(ndk::ScopedAStatus::ok().isOk());
}

}  // namespace
