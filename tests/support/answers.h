// The service answers that every client suite tests its result rule with, one row each: the
// answer the running service gives, or its death before the call, and the result the entry
// point returns for it.
#pragma once

#include <VokClient.h>
#include <android/binder_status.h>
#include <gtest/gtest.h>
#include <host/device.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "lines.h"

namespace vok::test {

struct AnswerCase {
    const char* name;
    host::device::Answer answer;
    bool killed;  // the service is dead (its death held back) when the call is made
    int32_t result;
};

inline void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// Success first, then every failure.
inline const AnswerCase kAnswers[] = {
        {"Zero", host::device::Answer::ok(0), false, 0},
        {"NonZeroAnswer", host::device::Answer::ok(7), false, 7},
        {"ServiceSpecific", host::device::Answer::specific(5), false, 5},
        {"ServiceSpecificZero", host::device::Answer::specific(0), false, kVokServiceSpecificZero},
        {"IllegalState", host::device::Answer::fail(), false, EX_ILLEGAL_STATE},
        {"FailedTransaction", host::device::Answer::ok(0), true, kVokDeadObject},
};

// The failures alone, for INSTANTIATE_TEST_SUITE_P.
inline auto failingAnswers() {
    return ::testing::ValuesIn(std::begin(kAnswers) + 1, std::end(kAnswers));
}

// The running instance of service gives the row's answer to operation; for a failed
// transaction it dies instead, its death held back, so that the call still goes through the
// wrapper that the death would replace.
inline void giveAnswer(host::device::Device& device, host::device::Service service,
                       const std::string& operation, const AnswerCase& answer) {
    if (answer.killed) {
        ASSERT_TRUE(device.kill(service, host::device::Device::Kill::Hold));
    } else {
        ASSERT_TRUE(device.setAnswer(service, operation, answer.answer));
    }
}

// What one traced call writes under the result rule, for this row: its entry line, the call
// the service received (none once it is dead), then the operation's ERROR line on a failure or
// the lines of what it records on success, and its exit line.
inline std::vector<std::string> resultLines(const TagLine& info, const TagLine& error,
                                            const AnswerCase& answer, const std::string& trace,
                                            const std::string& serviceCall,
                                            const std::string& errorText,
                                            const std::vector<std::string>& recorded = {}) {
    std::vector<std::string> expected = {info(trace + " +")};
    if (!answer.killed) expected.push_back(serviceCall);
    if (answer.result != 0) {
        expected.push_back(error(errorText));
    } else {
        expected.insert(expected.end(), recorded.begin(), recorded.end());
    }
    expected.push_back(info(trace + " -"));
    return expected;
}

// A parameterised test's name: the row's.
inline std::string answerName(const ::testing::TestParamInfo<AnswerCase>& info) {
    return info.param.name;
}

}  // namespace vok::test
