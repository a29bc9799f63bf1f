// Parcels: every type the generated stubs use survives a round trip in the device's layout, and
// malformed input gets libbinder's statuses instead of being read out of bounds.
#include <aidl/vendor/zantu/hardware/aoservice/PipelineHidlResult.h>
#include <aidl/vendor/zantu/hardware/motion/Motions_event_t.h>
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "test_service.h"

namespace {

using binder_test::plainClass;

using aidl::vendor::zantu::hardware::aoservice::PipelineHidlResult;
using aidl::vendor::zantu::hardware::motion::Motions_event_t;

// The returned ScopedAParcel owns the parcel and deletes it at the end of its scope. Tests take a
// raw pointer from get(), which is good only as long as this owner lives.
ndk::ScopedAParcel newParcel() {
    return ndk::ScopedAParcel(AParcel_create());
}

// Writes leave the position behind the last item, so a test has to come back to 0 before it reads.
// ASSERT_EQ returns from this helper alone: a failure here is recorded, but the calling test goes
// on.
void rewind(const ndk::ScopedAParcel& parcel) {
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 0), STATUS_OK);
}

// The values sit at the edges of their types, so a lost sign, a dropped half or a narrowed unit
// changes the result. A parcel carries no type tags for scalars, so the reads below have to follow
// the order of the writes.
TEST(ParcelTest, ScalarsRoundTrip) {
    auto parcel = newParcel();
    AParcel* p = parcel.get();
    ASSERT_EQ(AParcel_writeInt32(p, -7), STATUS_OK);
    // The top bit is set: taken as signed this is -2, so the comparison below shows whether the
    // unsigned value comes back.
    ASSERT_EQ(AParcel_writeUint32(p, 0xfffffffeu), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt64(p, std::numeric_limits<int64_t>::min()), STATUS_OK);
    ASSERT_EQ(AParcel_writeUint64(p, 0xfedcba9876543210ull), STATUS_OK);
    ASSERT_EQ(AParcel_writeBool(p, true), STATUS_OK);
    ASSERT_EQ(AParcel_writeByte(p, -128), STATUS_OK);
    ASSERT_EQ(AParcel_writeChar(p, u'\xbeef'), STATUS_OK);
    // 1.5 and -2.25 are exact in binary, which is why the test can compare them with plain
    // equality.
    ASSERT_EQ(AParcel_writeFloat(p, 1.5f), STATUS_OK);
    ASSERT_EQ(AParcel_writeDouble(p, -2.25), STATUS_OK);
    rewind(parcel);

    // Each variable starts at a value other than the one written, so a read that reports success
    // without storing anything is caught.
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    bool b = false;
    int8_t i8 = 0;
    char16_t c = 0;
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
    EXPECT_EQ(c, u'\xbeef');
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    // The reads must use up exactly what was written. By the sizes in ItemsTakeTheDevicesSizes,
    // with 4 bytes for the float and 8 for the double, that is 4+4+8+8+4+4+4+4+8 = 48 bytes; the
    // next read then finds nothing.
    EXPECT_EQ(AParcel_getDataPosition(p), AParcel_getDataSize(p));
    EXPECT_EQ(AParcel_readInt32(p, &i32), STATUS_NOT_ENOUGH_DATA);
}

TEST(ParcelTest, StringsAndVectorsRoundTrip) {
    // The lengths cover both cases of padding: "abc" takes four UTF-16 units with its 0 unit, 8
    // bytes and no padding, while "abcd" takes 10 bytes, padded to 12. The explicit length 3 keeps
    // the character after the embedded 0, where a plain literal would end at "x".
    const std::vector<std::string> strings = {
            "", "a", "abc", "abcd", std::string("x\0y", 3), "%s %n \"quoted\"\n"};
    const std::vector<int32_t> ints = {0, -1, 2147483647};
    // 1 << 40 does not fit in 32 bits, so an element cut to half its width would show. The ll
    // suffix is needed, as shifting a 32-bit int by 40 is undefined.
    const std::vector<int64_t> longs = {-1, 1ll << 40};
    // Three bytes are no whole word, so the vector written next comes out right only if writer and
    // reader agree on the padding.
    const std::vector<uint8_t> bytes = {1, 2, 255};
    Motions_event_t event;
    event.motionType = 5;
    event.motionData = {9, 8};
    const std::vector<Motions_event_t> events = {event, Motions_event_t{}};

    auto parcel = newParcel();
    AParcel* p = parcel.get();
    for (const auto& s : strings) ASSERT_EQ(ndk::AParcel_writeString(p, s), STATUS_OK);
    // An absent optional is written as a null string, which must stay distinct from the empty
    // string written first in the loop above.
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
    // Filled beforehand, so the read has to clear it; an optional that started empty would pass
    // even if the read left it untouched. readEmpty starts with a 7 for the same reason.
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
    // Checks that no reader stopped short of its item or ran into the next one; a wrong step at
    // the very end would not show in the values.
    EXPECT_EQ(AParcel_getDataPosition(p), AParcel_getDataSize(p));
}

TEST(ParcelTest, StatusHeadersRoundTrip) {
    struct Case {
        const char* name;
        // A raw status that nothing owns until the loop wraps it in a ScopedAStatus, which then
        // deletes it. Each case can therefore be gone through only once.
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
        // Compares the text, not the pointers: the received status has been built anew from the
        // parcel.
        EXPECT_STREQ(received.getMessage(), sent.getMessage());
    }
    // A transaction error is not written: it is the result of the write itself.
    ndk::ScopedAStatus failed(AStatus_fromStatus(STATUS_DEAD_OBJECT));
    // A plain binder status is carried under the exception EX_TRANSACTION_FAILED, with the status
    // itself kept beside it. Writing such a header returns that status and leaves the parcel at
    // size 0.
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
    // The data size is in bytes, so it is divided by 4 to count words. The text alone gives nine
    // of them to cut between: a count, then 15 characters and a 0 unit at two bytes each, 36 bytes
    // in all.
    std::vector<int32_t> words(static_cast<size_t>(AParcel_getDataSize(full.get())) / 4);
    for (auto& word : words) ASSERT_EQ(AParcel_readInt32(full.get(), &word), STATUS_OK);
    // Runs from an empty parcel to one that lacks only its last word. The full length is left out
    // here, since it must succeed, and is read after the loop.
    for (size_t cut = 0; cut < words.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto parcel = newParcel();
        for (size_t i = 0; i < cut; ++i) ASSERT_EQ(AParcel_writeInt32(parcel.get(), words[i]), 0);
        rewind(parcel);
        PipelineHidlResult read;
        // Asks only for a failure, because the status depends on which field the cut falls in.
        EXPECT_NE(read.readFromParcel(parcel.get()), STATUS_OK);
    }
    // The copying loop left the position at the end. Reading the whole parcel successfully shows
    // that the failures above come from the cuts and not from the data.
    rewind(full);
    PipelineHidlResult read;
    ASSERT_EQ(read.readFromParcel(full.get()), STATUS_OK);
    EXPECT_EQ(read.resultValue, result.resultValue);
    EXPECT_EQ(read.resultData, result.resultData);
}

// Each case writes raw words, rewinds and hands the parcel to one reader, so a length can claim
// things that no proper writer would produce.
TEST(ParcelTest, MalformedLengthsAreRefused) {
    struct Case {
        const char* name;
        std::vector<int32_t> words;
        // A plain function pointer is enough, as the reader lambdas capture nothing. One that
        // captured a variable would not convert to it.
        binder_status_t (*read)(const AParcel*);
        binder_status_t expected;
    };
    // A string that cannot be read is a null one: refused where one is required.
    auto requiredString = [](const AParcel* p) {
        std::string s;
        return ndk::AParcel_readString(p, &s);
    };
    // Folds two results into one: a read that succeeds but leaves a value becomes
    // STATUS_BAD_VALUE. An expected STATUS_OK thus means that the read succeeded and the stale
    // text was replaced by null.
    auto nullableString = [](const AParcel* p) {
        std::optional<std::string> s = "stale";
        binder_status_t status = ndk::AParcel_readString(p, &s);
        return status == STATUS_OK && s.has_value() ? STATUS_BAD_VALUE : status;
    };
    // The length word counts elements, not bytes. {3, 1, 2} promises 12 bytes with 8 left, and
    // 0x7fffffff promises about 8 GB with 4 left. Of the negative lengths, -1 stands for a null
    // array and -2 is no valid length, hence their different statuses.
    auto intVector = [](const AParcel* p) {
        std::vector<int32_t> v;
        return ndk::AParcel_readVector(p, &v);
    };
    auto stringVector = [](const AParcel* p) {
        std::vector<std::string> v;
        return ndk::AParcel_readVector(p, &v);
    };
    // The huge count used with this reader, 0x40000000, times 4 is 2^32, which wraps to 0 in 32
    // bits. A size check done in 32-bit arithmetic would let it through.
    auto parcelableVector = [](const AParcel* p) {
        std::vector<Motions_event_t> v;
        return ndk::AParcel_readVector(p, &v);
    };
    // The words follow the order of the header: exception, message, stack trace header size, then
    // what the exception adds. A service-specific error adds its code, so {EX_SERVICE_SPECIFIC, 0,
    // 0, 0} ends just where the code should be. The sizes 8 and 12 in the last cases claim bytes
    // that do not follow.
    auto statusHeader = [](const AParcel* p) {
        ndk::ScopedAStatus s;
        return AParcel_readStatusHeader(p, s.getR());
    };
    const Case cases[] = {
            {"string longer than parcel",
             {100, 0x41414141},
             requiredString,
             STATUS_UNEXPECTED_NULL},
            {"string without terminator", {1, 0x41414141}, requiredString, STATUS_UNEXPECTED_NULL},
            {"nothing for a required string", {}, requiredString, STATUS_UNEXPECTED_NULL},
            {"string cut short, nullable", {100, 0x41414141}, nullableString, STATUS_OK},
            {"null for a required string",
             {-1},
             [](const AParcel* p) {
                 // The length -1 marks a null string; an empty one has length 0 and is followed by
                 // its terminator.
                 std::string s;
                 return ndk::AParcel_readString(p, &s);
             },
             STATUS_UNEXPECTED_NULL},
            // More elements than bytes left is STATUS_NO_MEMORY, before anything is allocated.
            {"huge int array", {0x7fffffff, 1}, intVector, STATUS_NO_MEMORY},
            {"huge byte array",
             {1000, 1},
             [](const AParcel* p) {
                 // The count claims 1000 bytes while one word, 4 bytes, is left.
                 std::vector<uint8_t> v;
                 return ndk::AParcel_readVector(p, &v);
             },
             STATUS_NO_MEMORY},
            {"huge parcelable array", {0x40000000}, parcelableVector, STATUS_NO_MEMORY},
            {"huge string array", {1000}, stringVector, STATUS_NO_MEMORY},
            {"int array body cut short", {3, 1, 2}, intVector, STATUS_NO_MEMORY},
            {"array length below -1", {-2}, intVector, STATUS_BAD_VALUE},
            {"null for a required int array", {-1}, intVector, STATUS_UNEXPECTED_NULL},
            // Arrays read element by element refuse a null one as an allocation failure.
            {"null for a required parcelable array", {-1}, parcelableVector, STATUS_NO_MEMORY},
            {"null for a required string array", {-1}, stringVector, STATUS_NO_MEMORY},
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
            {"binder cut short",
             {0, 0, 0, 0, 0},
             [](const AParcel* p) {
                 // Five words are 20 bytes, while the flat_binder_object alone takes 24: the 28
                 // bytes of a written binder less 4 for its stability.
                 ndk::SpAIBinder b;
                 return AParcel_readStrongBinder(p, b.getR());
             },
             STATUS_BAD_TYPE},
            // Exception, empty message (count and terminator), no stack trace header.
            {"status header cut short",
             {EX_SERVICE_SPECIFIC, 0, 0},
             statusHeader,
             STATUS_NOT_ENOUGH_DATA},
            {"status header without its code",
             {EX_SERVICE_SPECIFIC, 0, 0, 0},
             statusHeader,
             STATUS_NOT_ENOUGH_DATA},
            {"status header with a null message",
             {EX_ILLEGAL_STATE, -1, 0},
             statusHeader,
             STATUS_UNEXPECTED_NULL},
            {"stack trace header past the end",
             {EX_ILLEGAL_STATE, 0, 0, 8},
             statusHeader,
             STATUS_UNKNOWN_ERROR},
            {"negative stack trace header",
             {EX_ILLEGAL_STATE, 0, 0, -4},
             statusHeader,
             STATUS_UNKNOWN_ERROR},
            {"reply header past the end", {-128, 12}, statusHeader, STATUS_UNKNOWN_ERROR},
            {"parcelable blob past the end",
             {EX_PARCELABLE, 0, 0, 0, 8},
             statusHeader,
             STATUS_UNKNOWN_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parcel = newParcel();
        // A case without words leaves the parcel empty, which is how a missing string is tested.
        for (int32_t word : c.words) ASSERT_EQ(AParcel_writeInt32(parcel.get(), word), STATUS_OK);
        rewind(parcel);
        EXPECT_EQ(c.read(parcel.get()), c.expected);
    }
}

// Any position from 0 up is taken; past the end the size reports the position, and reads find
// nothing there.
TEST(ParcelTest, DataPositionMayPassTheEnd) {
    auto parcel = newParcel();
    ASSERT_EQ(AParcel_writeInt32(parcel.get(), 1), STATUS_OK);
    EXPECT_EQ(AParcel_setDataPosition(parcel.get(), -1), STATUS_BAD_VALUE);
    // The refused -1 must not move the position: it stays at 4, behind the one int32.
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 4);
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 100), STATUS_OK);
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 100);
    // The size is the larger of the data's end and the position, here 100 and not 4. A size taken
    // after a seek is therefore no count of the bytes written.
    EXPECT_EQ(AParcel_getDataSize(parcel.get()), 100);
    int32_t value = 7;
    EXPECT_EQ(AParcel_readInt32(parcel.get(), &value), STATUS_NOT_ENOUGH_DATA);
    EXPECT_EQ(value, 7);
    std::string text;
    EXPECT_EQ(ndk::AParcel_readString(parcel.get(), &text), STATUS_UNEXPECTED_NULL);
    ndk::SpAIBinder binder;
    EXPECT_EQ(AParcel_readStrongBinder(parcel.get(), binder.getR()), STATUS_BAD_TYPE);
    // None of the three failed reads moved the position. Inside the data it can be otherwise: see
    // BindersReadBackAndTheirWordsAreProtected.
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 100);
    // Back at the end, writing goes on.
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 4), STATUS_OK);
    EXPECT_EQ(AParcel_writeInt32(parcel.get(), 2), STATUS_OK);
    // 8 and not 104: moving to 100 added no data, so the second int32 lands right behind the
    // first.
    EXPECT_EQ(AParcel_getDataSize(parcel.get()), 8);
}

// bool, char and byte are stored even when the read fails: as 0. Wider values are left alone.
TEST(ParcelTest, FailedReadsOfSmallTypesStoreZero) {
    auto parcel = newParcel();
    // The starting values are not 0, so a stored 0 and an untouched variable can be told apart.
    // Callers cannot count on a default set before the read surviving in the three small types.
    bool b = true;
    char16_t c = u'x';
    int8_t i8 = 5;
    int64_t i64 = 9;
    EXPECT_EQ(AParcel_readBool(parcel.get(), &b), STATUS_NOT_ENOUGH_DATA);
    EXPECT_EQ(AParcel_readChar(parcel.get(), &c), STATUS_NOT_ENOUGH_DATA);
    EXPECT_EQ(AParcel_readByte(parcel.get(), &i8), STATUS_NOT_ENOUGH_DATA);
    EXPECT_EQ(AParcel_readInt64(parcel.get(), &i64), STATUS_NOT_ENOUGH_DATA);
    EXPECT_FALSE(b);
    EXPECT_EQ(c, u'\0');
    EXPECT_EQ(i8, 0);
    EXPECT_EQ(i64, 9);
}

// What each item takes of a parcel, and so of a binder buffer, on a 64-bit device.
TEST(ParcelTest, ItemsTakeTheDevicesSizes) {
    ndk::SpAIBinder object(AIBinder_new(plainClass(), nullptr));
    struct Case {
        const char* name;
        // A std::function and not a function pointer, because the binder case captures the object.
        // That capture is by reference, so the object has to outlive the cases.
        std::function<binder_status_t(AParcel*)> write;
        int32_t bytes;
    };
    const Case cases[] = {
            {"int32", [](AParcel* p) { return AParcel_writeInt32(p, 1); }, 4},
            {"int64", [](AParcel* p) { return AParcel_writeInt64(p, 1); }, 8},
            {"bool", [](AParcel* p) { return AParcel_writeBool(p, true); }, 4},
            {"char", [](AParcel* p) { return AParcel_writeChar(p, u'a'); }, 4},
            {"byte", [](AParcel* p) { return AParcel_writeByte(p, 1); }, 4},
            // Strings as UTF-16: a count, the units and a 0 unit, padded.
            {"empty string",
             [](AParcel* p) { return ndk::AParcel_writeString(p, std::string("")); }, 8},
            {"ascii string",
             [](AParcel* p) { return ndk::AParcel_writeString(p, std::string("plain")); }, 16},
            {"two-byte character",
             [](AParcel* p) { return ndk::AParcel_writeString(p, std::string("\xc3\xa9")); }, 8},
            {"surrogate pair",
             [](AParcel* p) {
                 // These four UTF-8 bytes are one character beyond the 16-bit range, so it becomes
                 // two UTF-16 units. With the 0 unit that is 6 bytes, padded to 8, and the count
                 // makes 12. The two-byte character above is a single unit: 4 bytes with its 0
                 // unit, 8 with the count.
                 return ndk::AParcel_writeString(p, std::string("\xf0\x9f\x98\x80"));
             },
             12},
            {"null string", [](AParcel* p) { return AParcel_writeString(p, nullptr, -1); }, 4},
            {"int array",
             [](AParcel* p) {
                 return ndk::AParcel_writeVector(p, std::vector<int32_t>{1, 2, 3});
             },
             16},
            {"byte array",
             [](AParcel* p) {
                 // A count of 4 bytes and five packed bytes padded to 8 make 12. Bytes in an array
                 // are packed, while a single one written with AParcel_writeByte takes a whole
                 // word.
                 return ndk::AParcel_writeVector(p, std::vector<uint8_t>{1, 2, 3, 4, 5});
             },
             12},
            {"null array", [](AParcel* p) { return AParcel_writeInt32Array(p, nullptr, -1); }, 4},
            // A flat_binder_object and the binder's stability, null or not.
            {"binder", [&](AParcel* p) { return AParcel_writeStrongBinder(p, object.get()); }, 28},
            {"null binder", [](AParcel* p) { return AParcel_writeStrongBinder(p, nullptr); }, 28},
            // Exception, message, an empty stack trace header, and the code if service-specific.
            {"ok status",
             [](AParcel* p) {
                 // Success is the exception word alone: no message, stack trace header or code
                 // follows it.
                 ndk::ScopedAStatus status = ndk::ScopedAStatus::ok();
                 return AParcel_writeStatusHeader(p, status.get());
             },
             4},
            {"exception",
             [](AParcel* p) {
                 auto status =
                         ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "busy");
                 // 4 bytes for the exception, 16 for "busy" (count 4, five units padded to 12) and
                 // 4 for the empty stack trace header make 24.
                 return AParcel_writeStatusHeader(p, status.get());
             },
             24},
            {"service-specific error",
             [](AParcel* p) {
                 // 4 for the exception, 8 for the empty message, 4 for the stack trace header and
                 // 4 for the code make 20.
                 auto status = ndk::ScopedAStatus::fromServiceSpecificError(3);
                 return AParcel_writeStatusHeader(p, status.get());
             },
             20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parcel = newParcel();
        ASSERT_EQ(c.write(parcel.get()), STATUS_OK);
        EXPECT_EQ(AParcel_getDataSize(parcel.get()), c.bytes);
    }
}

// Binders read back as written; plain reads of a binder's words are refused, and the position
// moves past what they asked for, as libbinder's do.
TEST(ParcelTest, BindersReadBackAndTheirWordsAreProtected) {
    ndk::SpAIBinder object(AIBinder_new(plainClass(), nullptr));
    auto parcel = newParcel();
    ASSERT_EQ(AParcel_writeStrongBinder(parcel.get(), object.get()), STATUS_OK);
    ASSERT_EQ(AParcel_writeStrongBinder(parcel.get(), nullptr), STATUS_OK);
    rewind(parcel);
    int32_t word = 0;
    EXPECT_EQ(AParcel_readInt32(parcel.get(), &word), STATUS_PERMISSION_DENIED);
    // The position has moved by the 4 bytes asked for although the read was refused. Without the
    // rewind that follows, the binder read would start inside the object and fail.
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 4);
    rewind(parcel);
    ndk::SpAIBinder first;
    ndk::SpAIBinder second;
    ASSERT_EQ(AParcel_readStrongBinder(parcel.get(), first.getR()), STATUS_OK);
    // Within one process the reader gets the very same binder pointer back, not a proxy for it.
    EXPECT_EQ(first.get(), object.get());
    ASSERT_EQ(AParcel_readStrongBinder(parcel.get(), second.getR()), STATUS_OK);
    EXPECT_EQ(second.get(), nullptr);
    // Two binders of 28 bytes each: the null one takes as much room as the real one.
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 56);
    // Four bytes past the first object's start is no object.
    ASSERT_EQ(AParcel_setDataPosition(parcel.get(), 4), STATUS_OK);
    ndk::SpAIBinder none;
    EXPECT_EQ(AParcel_readStrongBinder(parcel.get(), none.getR()), STATUS_BAD_TYPE);
    // The failed read still steps over the 24 bytes of an object, 4 + 24 = 28, but not over the 4
    // bytes of stability that a successful read also takes.
    EXPECT_EQ(AParcel_getDataPosition(parcel.get()), 28);
}

TEST(ParcelTest, ArrayWritersMatchDataAndLength) {
    const int32_t values[] = {1, 2};
    struct Case {
        const char* name;
        const int32_t* data;
        int32_t length;
        binder_status_t status;
    };
    // A length of -1 means a null array and goes only with null data, and elements need data to
    // come from. Length 0 is accepted without data, since nothing is read from the pointer.
    const Case cases[] = {
            {"data", values, 2, STATUS_OK},
            {"null", nullptr, -1, STATUS_OK},
            {"empty without data", nullptr, 0, STATUS_OK},
            {"data with -1", values, -1, STATUS_BAD_VALUE},
            {"no data for elements", nullptr, 2, STATUS_BAD_VALUE},
            {"length below -1", nullptr, -2, STATUS_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parcel = newParcel();
        EXPECT_EQ(AParcel_writeInt32Array(parcel.get(), c.data, c.length), c.status);
    }
}

}  // namespace
