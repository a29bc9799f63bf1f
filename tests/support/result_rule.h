// The result rule as the AO and motion suites test it: every traced operation of the client
// against every row of the service answers, with the result and the lines of each call.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>

#include "answers.h"
#include "client_test.h"
#include "lines.h"

namespace vok::test {

// Operation is the suite's own row of one traced operation, with at least: name, remote (the
// service operation), call(entryPoints, callable), trace, serviceCall, errorText and
// recordedLines (what it writes of its records on success).
template <Service S, typename Operation>
class ResultRuleTest : public OneClientTest<S>,
                       public ::testing::WithParamInterface<std::tuple<Operation, AnswerCase>> {
  protected:
    // On a connected library the service gives the row's answer to the operation; the call
    // through entryPoints returns the row's result and writes the rule's lines under info's tag.
    template <typename EntryPoints>
    void expectResultAndLines(EntryPoints& entryPoints, const TagLine& info, const TagLine& error) {
        const auto& [op, answer] = this->GetParam();
        ASSERT_NO_FATAL_FAILURE(this->connect());
        ASSERT_NO_FATAL_FAILURE(giveAnswer(this->device(), S, op.remote, answer));
        this->device().clearCapture();

        EXPECT_EQ(op.call(entryPoints, this->recorder("k")), answer.result);
        EXPECT_THAT(this->timelineOf(info.tag),
                    ::testing::ElementsAreArray(resultLines(info, error, answer, op.trace,
                                                            op.serviceCall, op.errorText,
                                                            op.recordedLines)));
    }
};

// Every operation against every row, for INSTANTIATE_TEST_SUITE_P.
template <typename Operation, size_t N>
auto resultRuleCases(const Operation (&operations)[N]) {
    return ::testing::Combine(::testing::ValuesIn(operations), ::testing::ValuesIn(kAnswers));
}

// A test's name: OPERATION_ROW.
template <typename Operation>
std::string resultRuleName(
        const ::testing::TestParamInfo<std::tuple<Operation, AnswerCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

}  // namespace vok::test
