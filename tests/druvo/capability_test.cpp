// The capability cache: one query per connected wrapper, kept as the service sent it, and the
// caller's vector replaced by it.
#include <gmock/gmock.h>

#include <optional>

#include "druvo_test.h"

namespace vok::test::druvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CacheCase {
    const char* name;
    std::optional<std::vector<int32_t>> list;  // nullopt: the query fails
    std::vector<std::string> queryLines;       // after the link line
    std::vector<int32_t> cache;
};

void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}

const CacheCase kCases[] = {
        {"RepeatsKeptInOrder",
         std::vector<int32_t>{4, 2, 4},
         {"svc druvo getCapabilities()"},
         {4, 2, 4}},
        {"EmptyList", std::vector<int32_t>{}, {"svc druvo getCapabilities()"}, {}},
        {"FailedQuery",
         std::nullopt,
         {"svc druvo getCapabilities()", errorLine("GetCapabilities service error !")},
         {}},
};

class Cache : public DruvoTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(Cache, OneQueryPerConnection) {
    const CacheCase& c = GetParam();
    device().setDruvoCapabilities(c.list);
    device().clearCapture();

    std::vector<int32_t> out = {9, 9};
    druvo().getCapabilities(out);
    EXPECT_EQ(out, c.cache);
    EXPECT_THAT(druvoTimeline(),
                ::testing::ElementsAreArray(concat({{infoLine("VokDruvoGetCapabilities +"),
                                                     infoLine("link to druvo aidl service 0")},
                                                    c.queryLines,
                                                    {infoLine("VokDruvoGetCapabilities -")}})));

    // The same wrapper never asks again, even once the service would answer otherwise.
    device().setDruvoCapabilities(std::vector<int32_t>{1});
    device().clearCapture();
    out = {9};
    druvo().getCapabilities(out);
    EXPECT_EQ(out, c.cache);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoGetCapabilities +"),
                                             infoLine("VokDruvoGetCapabilities -")));
}

INSTANTIATE_TEST_SUITE_P(Druvo, Cache, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             return std::string(info.param.name);
                         });

// With an empty cache every registration is refused without a call to the service.
TEST_F(DruvoTest, FailedQueryRefusesEveryRegistration) {
    device().setDruvoCapabilities(std::nullopt);
    connect();
    device().setDruvoCapabilities(std::vector<int32_t>{1, 2, 3});
    EXPECT_EQ(druvo().registerClient(recorder("K"), 1), kVokDruvoRefused);
    EXPECT_THAT(druvoTimeline(), ElementsAre(infoLine("VokDruvoRegisterClientNoLock +"),
                                             errorLine("client type: 1 not support")));
    EXPECT_THAT(device().druvoClients(), IsEmpty());
}

}  // namespace
}  // namespace vok::test::druvo
