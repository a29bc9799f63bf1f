// What the library records of accepted registrations, the lines it lists them with, and what a
// recovery therefore registers again.
#include <gmock/gmock.h>

#include <cstdint>
#include <functional>

#include "ao_test.h"

namespace vok::test::ao {
namespace {

using host::device::Answer;
using ::testing::ElementsAreArray;

using MakeCallable = std::function<AoListenerCallback(const std::string&)>;

// One call on the library and what it must log. The callable is made through MakeCallable when the
// step runs, because the case table is built without a fixture and recorder() belongs to the
// fixture.
struct Step {
    std::function<int32_t(AoEntryPoints&, const MakeCallable&)> call;
    std::vector<std::string> lines;  // the step's AO lines and service calls
};

// The steps build up a registry, which is then checked twice: by the calls a recovery makes from
// it, and by who gets a result afterwards.
struct RegistryCase {
    const char* name;
    std::vector<Step> steps;
    // After a restart of the service: the calls the recovery makes, then which callables the
    // result of donePipeline reaches.
    std::vector<std::string> replay;
    // Signed, as the service takes the id: the entry registered under key 0x80000000 is reached as
    // INT32_MIN.
    int32_t donePipeline;
    std::vector<std::string> reached;
};

void PrintTo(const RegistryCase& c, std::ostream* os) {
    *os << c.name;
}

// The listing line of one registry entry. The id is the signed form of the key, and an empty
// parameter leaves the line ending in a space after the colon.
std::string pipelineLine(int id, const std::string& parameter) {
    return infoLine("client remain pipelineId: " + std::to_string(id) +
                    ", parameter: " + parameter);
}

// size is the number of entries after the call, not the number of calls made: in
// SecondPipelineString the strings "A" and "B" both go to pipeline 5, so both steps expect 1.
// Unlike a listener registration, this one lists no entries.
std::vector<std::string> registerPipelineLines(int32_t id, const std::string& parameter, int size) {
    return {infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
            "svc ao registerPipelineWithParams(" + std::to_string(id) + ", \"" + parameter + "\")",
            infoLine("remaining parameters size: " + std::to_string(size)),
            infoLine("VokAoRegisterPipelineWithParamsNoLock -")};
}

// The size line is derived from the listing, one line for each entry, so the two cannot disagree:
// a listing of pipelines 4 and 5 gives "remaining parameters size: 2". The listing must already
// hold the entry that this call adds.
std::vector<std::string> registerListenerLines(const std::string& listener, const std::string& args,
                                               std::vector<std::string> listing) {
    std::vector<std::string> out = {
            infoLine("VokAoRegisterListenerNoLock +"),
            "svc ao registerListener(" + listener + ", " + args + ")",
            infoLine("remaining parameters size: " + std::to_string(listing.size()))};
    out.insert(out.end(), listing.begin(), listing.end());
    out.push_back(infoLine("VokAoRegisterListenerNoLock -"));
    return out;
}

// An unregistration lists the entries that are left but writes no size line. With an empty
// registry only the trace lines and the service call remain.
std::vector<std::string> unregisterLines(const std::string& args,
                                         std::vector<std::string> listing) {
    std::vector<std::string> out = {infoLine("VokAoUnregisterListener +"),
                                    "svc ao unregisterListener(" + args + ")"};
    out.insert(out.end(), listing.begin(), listing.end());
    out.push_back(infoLine("VokAoUnregisterListener -"));
    return out;
}

// The lambda copies id and parameter because the step is run long after this function has
// returned.
Step pipeline(int32_t id, const std::string& parameter, int size) {
    return {[=](AoEntryPoints& ao, const MakeCallable&) {
                return ao.registerPipeline(id, parameter);
            },
            registerPipelineLines(id, parameter, size)};
}

// callable is the name that shows up in the "cb" lines, while name is the one under which the
// service sees the listener. That second name moves on with each registration, replays included:
// after L1 in the steps, a recovery registers the same callable as L2. The cast gives the id as
// the service receives it, so 0x80000000 is expected as -2147483648.
Step listener(const std::string& callable, uint32_t id, uint32_t listenerId, int32_t param,
              const std::string& name, std::vector<std::string> listing) {
    return {[=](AoEntryPoints& ao, const MakeCallable& make) {
                return ao.registerListener(make(callable), id, listenerId, param);
            },
            registerListenerLines(name,
                                  std::to_string(static_cast<int32_t>(id)) + ", " +
                                          std::to_string(listenerId) + ", " + std::to_string(param),
                                  std::move(listing))};
}

// The listing holds what remains after the removal, in key order. listenerId reaches the service
// but plays no part in choosing the entry.
Step unregister(uint32_t id, uint32_t listenerId, std::vector<std::string> listing) {
    return {[=](AoEntryPoints& ao, const MakeCallable&) {
                return ao.unregisterListener(id, listenerId);
            },
            unregisterLines(
                    std::to_string(static_cast<int32_t>(id)) + ", " + std::to_string(listenerId),
                    std::move(listing))};
}

// A recovery initialises the new instance before it registers anything, so each replay below
// begins with this call.
const std::string kInit3 = "svc ao init(\"3\")";

// Two orders decide each replay list. Entries follow their unsigned keys, so UnsignedKeyOrder
// gives 3, 7, 2147483648, 4294967295. Within an entry the string comes before the listener,
// whichever was registered first, as ListenerThenPipeline shows. An empty string is not sent: in
// EmptyPipelineString the entry for pipeline 4 counts towards the size of 2, yet the replay has
// only the listener of pipeline 5.
std::vector<RegistryCase> registryCases() {
    return {
            {"PipelineThenListener",
             {pipeline(5, "A", 1), listener("K", 5, 1, 2, "L1", {pipelineLine(5, "A")})},
             {kInit3, "svc ao registerPipelineWithParams(5, \"A\")",
              "svc ao registerListener(L2, 5, 1, 2)"},
             5,
             {"cb K 0 1 \"r\""}},
            {"ListenerThenPipeline",
             {listener("K", 5, 1, 2, "L1", {pipelineLine(5, "")}), pipeline(5, "A", 1)},
             {kInit3, "svc ao registerPipelineWithParams(5, \"A\")",
              "svc ao registerListener(L2, 5, 1, 2)"},
             5,
             {"cb K 0 1 \"r\""}},
            // A later string replaces the earlier one and leaves the listener record alone.
            {"SecondPipelineString",
             {listener("K", 5, 1, 2, "L1", {pipelineLine(5, "")}), pipeline(5, "A", 1),
              pipeline(5, "B", 1)},
             {kInit3, "svc ao registerPipelineWithParams(5, \"B\")",
              "svc ao registerListener(L2, 5, 1, 2)"},
             5,
             {"cb K 0 1 \"r\""}},
            // Only the second callable and its values are kept.
            {"SecondListener",
             {pipeline(5, "A", 1), listener("K1", 5, 1, 2, "L1", {pipelineLine(5, "A")}),
              listener("K2", 5, 3, 4, "L2", {pipelineLine(5, "A")})},
             {kInit3, "svc ao registerPipelineWithParams(5, \"A\")",
              "svc ao registerListener(L3, 5, 3, 4)"},
             5,
             {"cb K2 0 1 \"r\""}},
            // The whole entry goes, whatever listenerId it recorded.
            {"UnregisterWithAnotherListenerId",
             {pipeline(5, "A", 1), listener("K", 5, 1, 2, "L1", {pipelineLine(5, "A")}),
              pipeline(6, "B", 2), unregister(5, 9, {pipelineLine(6, "B")})},
             {kInit3, "svc ao registerPipelineWithParams(6, \"B\")"},
             5,
             {}},
            // Forwarded to the service all the same; the registry stays and is listed.
            {"UnregisterUnknownPipeline",
             {pipeline(5, "A", 1), pipeline(6, "B", 2),
              unregister(8, 1, {pipelineLine(5, "A"), pipelineLine(6, "B")})},
             {kInit3, "svc ao registerPipelineWithParams(5, \"A\")",
              "svc ao registerPipelineWithParams(6, \"B\")"},
             5,
             {}},
            // -1 is key 4294967295: listed last, printed signed, registered again as -1.
            {"UnsignedKeyOrder",
             {pipeline(-1, "Z", 1), pipeline(7, "S", 2), pipeline(3, "T", 3),
              listener("K", 0x80000000u, 1, 2, "L1",
                       {pipelineLine(3, "T"), pipelineLine(7, "S"), pipelineLine(INT32_MIN, ""),
                        pipelineLine(-1, "Z")})},
             {kInit3, "svc ao registerPipelineWithParams(3, \"T\")",
              "svc ao registerPipelineWithParams(7, \"S\")",
              "svc ao registerListener(L2, -2147483648, 1, 2)",
              "svc ao registerPipelineWithParams(-1, \"Z\")"},
             INT32_MIN,
             {"cb K 0 1 \"r\""}},
            // An empty string makes an entry with nothing after "parameter: ".
            {"EmptyPipelineString",
             {pipeline(4, "", 1),
              listener("K", 5, 1, 2, "L1", {pipelineLine(4, ""), pipelineLine(5, "")})},
             {kInit3, "svc ao registerListener(L2, 5, 1, 2)"},
             5,
             {"cb K 0 1 \"r\""}},
    };
}

class Registry : public AoTest, public ::testing::WithParamInterface<RegistryCase> {};

// Each step is compared on its own, with the capture cleared before it, so a wrong line is
// reported at the step that wrote it and not only in the replay at the end.
TEST_P(Registry, UpdatesListingsAndReplay) {
    const RegistryCase& c = GetParam();
    MakeCallable make = [this](const std::string& name) { return recorder(name); };
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        device().clearCapture();
        EXPECT_EQ(c.steps[i].call(ao(), make), 0);
        // The first call connects.
        std::vector<std::string> expected = c.steps[i].lines;
        // The connection is made inside the first call, after its + line, hence position 1. The
        // first step of PipelineThenListener is thus expected as +, link, service call, size, -.
        // Later steps reuse the connection and log no link line.
        if (i == 0) expected.insert(expected.begin() + 1, infoLine("link to ao aidl service 0"));
        EXPECT_THAT(aoTimeline(), ElementsAreArray(expected));
    }

    // Without this the service call of the last step would stand before the replay.
    device().clearCapture();
    ASSERT_TRUE(device().restart(Service::Ao));
    EXPECT_THAT(serviceCalls(), ElementsAreArray(c.replay));
    device().clearCapture();
    // The number of listeners called back is not checked here because it differs between cases;
    // reached holds the expectation instead. An empty list means that pipeline 5 was unregistered
    // or had no listener.
    device().aoDone(c.donePipeline, 1, "r");
    waitIdle();
    EXPECT_THAT(callables(), ElementsAreArray(c.reached));
}

// The case name becomes part of the test name, so gtest needs it to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ao, Registry, ::testing::ValuesIn(registryCases()),
                         [](const ::testing::TestParamInfo<RegistryCase>& info) {
                             return std::string(info.param.name);
                         });

// A registration the service refuses changes nothing and lists nothing.
TEST_F(AoTest, RefusedRegistrationsAreNotRecorded) {
    ASSERT_EQ(ao().registerPipeline(5, "A"), 0);
    // Two forms of refusal: a normal reply carrying 3, and a specific error 4. The entry points
    // return either number unchanged, and both answers stay in force for the calls that follow.
    ASSERT_TRUE(device().setAnswer(Service::Ao, "registerPipelineWithParams", Answer::ok(3)));
    ASSERT_TRUE(device().setAnswer(Service::Ao, "registerListener", Answer::specific(4)));
    device().clearCapture();

    // Pipeline 5 already has an entry, so this shows that a refused string does not replace "A".
    // Pipeline 6 has none, so the next two calls show that a refusal does not create one.
    EXPECT_EQ(ao().registerPipeline(5, "B"), 3);
    EXPECT_EQ(ao().registerPipeline(6, "C"), 3);
    EXPECT_EQ(ao().registerListener(recorder("K"), 6, 1, 2), 4);
    // Used as a probe: unregistering the unknown pipeline 9 changes nothing but makes the library
    // list its registry, where only pipeline 5 with "A" may appear.
    EXPECT_EQ(ao().unregisterListener(9, 0), 0);
    // After a refusal the error line takes the place of the size line and the listing.
    EXPECT_THAT(aoTimeline(),
                ElementsAreArray(std::vector<std::string>{
                        infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                        "svc ao registerPipelineWithParams(5, \"B\")",
                        errorLine("RegisterPipelineWithParams service error !"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock +"),
                        "svc ao registerPipelineWithParams(6, \"C\")",
                        errorLine("RegisterPipelineWithParams service error !"),
                        infoLine("VokAoRegisterPipelineWithParamsNoLock -"),
                        infoLine("VokAoRegisterListenerNoLock +"),
                        "svc ao registerListener(L1, 6, 1, 2)",
                        errorLine("RegisterListener service error !"),
                        infoLine("VokAoRegisterListenerNoLock -"),
                        infoLine("VokAoUnregisterListener +"), "svc ao unregisterListener(9, 0)",
                        pipelineLine(5, "A"), infoLine("VokAoUnregisterListener -")}));
}

// A refused unregistration keeps the entry.
TEST_F(AoTest, RefusedUnregistrationKeepsTheEntry) {
    ASSERT_EQ(ao().registerPipeline(5, "A"), 0);
    // The service replies normally but with 2, which counts as a refusal just as an error would.
    ASSERT_TRUE(device().setAnswer(Service::Ao, "unregisterListener", Answer::ok(2)));
    device().clearCapture();
    EXPECT_EQ(ao().unregisterListener(5, 0), 2);
    ASSERT_TRUE(device().restart(Service::Ao));
    // The capture was not cleared before the restart, so the refused call comes first. The replay
    // of pipeline 5 after it proves that the entry was kept.
    EXPECT_THAT(serviceCalls(), ElementsAreArray(std::vector<std::string>{
                                        "svc ao unregisterListener(5, 0)", kInit3,
                                        "svc ao registerPipelineWithParams(5, \"A\")"}));
}

}  // namespace
}  // namespace vok::test::ao
