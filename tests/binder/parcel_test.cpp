// Parcels: every type the generated stubs use survives a round trip, and malformed input is
// refused with an error instead of being read out of bounds.
#include <aidl/vendor/zantu/hardware/aoservice/PipelineHidlResult.h>
#include <aidl/vendor/zantu/hardware/motion/Motions_event_t.h>
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using aidl::vendor::zantu::hardware::aoservice::PipelineHidlResult;
using aidl::vendor::zantu::hardware::motion::Motions_event_t;

ndk::ScopedAParcel newParcel() {
    return ndk::ScopedAParcel(AParcel_create());
}

void rewind(const ndk::ScopedAParcel& parcel) {
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 0), STATUS_OK);
}

TEST(ParcelTest, ScalarsRoundTrip) {
    auto parcel = newParcel();
    AParcel* p = parcel.get();
    ASSERT_EQ(AParcel_writeInt32(p, -7), STATUS_OK);
    ASSERT_EQ(AParcel_writeUint32(p, 0xfffffffeu), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt64(p, std::numeric_limits<int64_t>::min()), STATUS_OK);
    ASSERT_EQ(AParcel_writeUint64(p, 0xfedcba9876543210ull), STATUS_OK);
    ASSERT_EQ(AParcel_writeBool(p, true), STATUS_OK);
    ASSERT_EQ(AParcel_writeByte(p, -128), STATUS_OK);
    ASSERT_EQ(AParcel_writeChar(p, 0xbeef), STATUS_OK);
    ASSERT_EQ(AParcel_writeFloat(p, 1.5f), STATUS_OK);
    ASSERT_EQ(AParcel_writeDouble(p, -2.25), STATUS_OK);
    rewind(parcel);

    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    bool b = false;
    int8_t i8 = 0;
    uint16_t c = 0;
    float f = 0;
    double d = 0;
    EXPECT_EQ(AParcel_readInt32(p, &i32), STATUS_OK);
    EXPECT_EQ(AParcel_readUint32(p, &u32), STATUS_OK);
    EXPECT_EQ(AParcel_readInt64(p, &i64), STATUS_OK);
    EXPECT_EQ(AParcel_readUint64(p, &u64), STATUS_OK);
    EXPECT_EQ(AParcel_readBool(p, &b), STATUS_OK);
    EXPECT_EQ(AParcel_readByte(p, &i8), STATUS_OK);
    EXPECT_EQ(AParcel_readChar(p, &c), STATUS_OK);
    EXPECT_EQ(AParcel_readFloat(p, &f), STATUS_OK);
    EXPECT_EQ(AParcel_readDouble(p, &d), STATUS_OK);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(u32, 0xfffffffeu);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(u64, 0xfedcba9876543210ull);
    EXPECT_TRUE(b);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(c, 0xbeef);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(AParcel_getDataPosition(p), AParcel_getDataSize(p));
    EXPECT_EQ(AParcel_readInt32(p, &i32), STATUS_NOT_ENOUGH_DATA);
}

TEST(ParcelTest, StringsAndVectorsRoundTrip) {
    const std::vector<std::string> strings = {
            "", "a", "abc", "abcd", std::string("x\0y", 3), "%s %n \"quoted\"\n"};
    const std::vector<int32_t> ints = {0, -1, 2147483647};
    const std::vector<int64_t> longs = {-1, 1ll << 40};
    const std::vector<uint8_t> bytes = {1, 2, 255};
    Motions_event_t event;
    event.motionType = 5;
    event.motionData = {9, 8};
    const std::vector<Motions_event_t> events = {event, Motions_event_t{}};

    auto parcel = newParcel();
    AParcel* p = parcel.get();
    for (const auto& s : strings) ASSERT_EQ(ndk::AParcel_writeString(p, s), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeString(p, std::optional<std::string>()), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, ints), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, longs), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, bytes), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, std::vector<uint8_t>()), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, strings), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p, events), STATUS_OK);
    rewind(parcel);

    for (const auto& expected : strings) {
        std::string s;
        ASSERT_EQ(ndk::AParcel_readString(p, &s), STATUS_OK);
        EXPECT_EQ(s, expected);
    }
    std::optional<std::string> absent = "stale";
    EXPECT_EQ(ndk::AParcel_readString(p, &absent), STATUS_OK);
    EXPECT_FALSE(absent.has_value());
    std::vector<int32_t> readInts;
    std::vector<int64_t> readLongs;
    std::vector<uint8_t> readBytes;
    std::vector<uint8_t> readEmpty = {7};
    std::vector<std::string> readStrings;
    std::vector<Motions_event_t> readEvents;
    EXPECT_EQ(ndk::AParcel_readVector(p, &readInts), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p, &readLongs), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p, &readBytes), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p, &readEmpty), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p, &readStrings), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p, &readEvents), STATUS_OK);
    EXPECT_EQ(readInts, ints);
    EXPECT_EQ(readLongs, longs);
    EXPECT_EQ(readBytes, bytes);
    EXPECT_TRUE(readEmpty.empty());
    EXPECT_EQ(readStrings, strings);
    ASSERT_EQ(readEvents.size(), 2u);
    EXPECT_EQ(readEvents[0].motionType, 5);
    EXPECT_EQ(readEvents[0].motionData, event.motionData);
    EXPECT_EQ(AParcel_getDataPosition(p), AParcel_getDataSize(p));
}

TEST(ParcelTest, StatusHeadersRoundTrip) {
    struct Case {
        const char* name;
        AStatus* status;
        binder_exception_t exception;
        int32_t serviceSpecific;
    };
    const Case cases[] = {
            {"ok", AStatus_newOk(), EX_NONE, 0},
            {"illegal state", AStatus_fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "busy"),
             EX_ILLEGAL_STATE, 0},
            {"service specific", AStatus_fromServiceSpecificError(-42), EX_SERVICE_SPECIFIC, -42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ndk::ScopedAStatus sent(c.status);
        auto parcel = newParcel();
        ASSERT_EQ(AParcel_writeStatusHeader(parcel.get(), sent.get()), STATUS_OK);
        rewind(parcel);
        ndk::ScopedAStatus received;
        ASSERT_EQ(AParcel_readStatusHeader(parcel.get(), received.getR()), STATUS_OK);
        EXPECT_EQ(received.getExceptionCode(), c.exception);
        EXPECT_EQ(received.getServiceSpecificError(), c.serviceSpecific);
        EXPECT_STREQ(received.getMessage(), sent.getMessage());
    }
    // A transaction error is not written: it is the result of the write itself.
    ndk::ScopedAStatus failed(AStatus_fromStatus(STATUS_DEAD_OBJECT));
    EXPECT_EQ(failed.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(failed.getStatus(), STATUS_DEAD_OBJECT);
    auto parcel = newParcel();
    EXPECT_EQ(AParcel_writeStatusHeader(parcel.get(), failed.get()), STATUS_DEAD_OBJECT);
    EXPECT_EQ(AParcel_getDataSize(parcel.get()), 0);
}

// Every prefix of a valid parcelable is refused, never read past its end.
TEST(ParcelTest, TruncatedParcelableIsRefused) {
    PipelineHidlResult result;
    result.resultValue = 0x12345678;
    result.resultData = "pipeline result";
    auto full = newParcel();
    ASSERT_EQ(result.writeToParcel(full.get()), STATUS_OK);
    // The parcel is made of 4-byte words: copy it word by word.
    rewind(full);
    std::vector<int32_t> words(static_cast<size_t>(AParcel_getDataSize(full.get())) / 4);
    for (auto& word : words) ASSERT_EQ(AParcel_readInt32(full.get(), &word), STATUS_OK);
    for (size_t cut = 0; cut < words.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto parcel = newParcel();
        for (size_t i = 0; i < cut; ++i) ASSERT_EQ(AParcel_writeInt32(parcel.get(), words[i]), 0);
        rewind(parcel);
        PipelineHidlResult read;
        EXPECT_NE(read.readFromParcel(parcel.get()), STATUS_OK);
    }
    rewind(full);
    PipelineHidlResult read;
    ASSERT_EQ(read.readFromParcel(full.get()), STATUS_OK);
    EXPECT_EQ(read.resultValue, result.resultValue);
    EXPECT_EQ(read.resultData, result.resultData);
}

TEST(ParcelTest, MalformedLengthsAreRefused) {
    struct Case {
        const char* name;
        std::vector<int32_t> words;
        binder_status_t (*read)(const AParcel*);
        binder_status_t expected;
    };
    const Case cases[] = {
            {"string longer than parcel",
             {100, 0x41414141},
             [](const AParcel* p) {
                 std::string s;
                 return ndk::AParcel_readString(p, &s);
             },
             STATUS_NOT_ENOUGH_DATA},
            {"string without terminator",
             {4, 0x41414141},
             [](const AParcel* p) {
                 std::string s;
                 return ndk::AParcel_readString(p, &s);
             },
             STATUS_NOT_ENOUGH_DATA},
            {"null for a required string",
             {-1},
             [](const AParcel* p) {
                 std::string s;
                 return ndk::AParcel_readString(p, &s);
             },
             STATUS_UNEXPECTED_NULL},
            {"huge int array",
             {0x7fffffff, 1},
             [](const AParcel* p) {
                 std::vector<int32_t> v;
                 return ndk::AParcel_readVector(p, &v);
             },
             STATUS_NOT_ENOUGH_DATA},
            {"huge byte array",
             {1000, 1},
             [](const AParcel* p) {
                 std::vector<uint8_t> v;
                 return ndk::AParcel_readVector(p, &v);
             },
             STATUS_NOT_ENOUGH_DATA},
            {"huge parcelable array",
             {0x40000000},
             [](const AParcel* p) {
                 std::vector<Motions_event_t> v;
                 return ndk::AParcel_readVector(p, &v);
             },
             STATUS_NOT_ENOUGH_DATA},
            {"negative parcelable size",
             {1, -8},
             [](const AParcel* p) {
                 Motions_event_t e;
                 return e.readFromParcel(p);
             },
             STATUS_BAD_VALUE},
            {"binder where data was written",
             {0x1234},
             [](const AParcel* p) {
                 ndk::SpAIBinder b;
                 return AParcel_readStrongBinder(p, b.getR());
             },
             STATUS_BAD_TYPE},
            {"status header cut short",
             {EX_SERVICE_SPECIFIC, 0, 0},
             [](const AParcel* p) {
                 ndk::ScopedAStatus s;
                 return AParcel_readStatusHeader(p, s.getR());
             },
             STATUS_NOT_ENOUGH_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parcel = newParcel();
        for (int32_t word : c.words) ASSERT_EQ(AParcel_writeInt32(parcel.get(), word), STATUS_OK);
        rewind(parcel);
        EXPECT_EQ(c.read(parcel.get()), c.expected);
    }
}

TEST(ParcelTest, DataPositionIsBounded) {
    auto parcel = newParcel();
    ASSERT_EQ(AParcel_writeInt32(parcel.get(), 1), STATUS_OK);
    EXPECT_EQ(AParcel_setDataPosition(parcel.get(), -1), STATUS_BAD_VALUE);
    EXPECT_EQ(AParcel_setDataPosition(parcel.get(), 8), STATUS_BAD_VALUE);
    EXPECT_EQ(AParcel_setDataPosition(parcel.get(), 4), STATUS_OK);
    int32_t value = 0;
    EXPECT_EQ(AParcel_readInt32(parcel.get(), &value), STATUS_NOT_ENOUGH_DATA);
}

}  // namespace
