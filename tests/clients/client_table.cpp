/*
 * Builds one row per client, Ao, Druvo and Motion, so the same test steps can run against each of
 * them. A row pairs the expected log texts with functions that register a callback, make the
 * device send an event and issue a plain call. The event's values travel through the library to
 * the callback, which records them on the device, and the row's "cb" string is the timeline line
 * that must result.
 */
#include "client_table.h"

#include <VokClient.h>

namespace vok::test {

using host::device::Device;
using host::device::Service;

// gtest finds this through the namespace of Client and prints the name in place of the object's
// raw bytes.
void PrintTo(const Client& client, std::ostream* os) {
    *os << client.name;
}

std::vector<Client> clients() {
    return {
            {"Ao", Service::Ao, kAoTag, "VokAoCmdRecover", "ao Service registered, start recover !",
             "ao registerForServiceNotifications failed !",
             [](ClientLibrary& library, Device& device) {
                 // The callback outlives this function, so it keeps a copy of the pointer; the
                 // Device must still exist whenever the callback runs.
                 Device* target = &device;
                 // The 3 given here is repeated in aoDone(3, 7, "r") below. The callback then gets
                 // 0, 7 and "r", recorded as "cb A 0 7 r".
                 return library.ao().registerListener(
                                [target](int32_t e, uint32_t v, std::string d) {
                                    target->recordCallable(
                                            "A",
                                            std::to_string(e) + " " + std::to_string(v) + " " + d);
                                },
                                3, 1, 2) == 0;
             },
             [](Device& device) { return device.aoDone(3, 7, "r"); }, "cb A 0 7 r",
             [](ClientLibrary& library) { return library.ao().runCommand("c", "p"); }},
            {"Druvo", Service::Druvo, kDruvoTag, "VokDruvoCmdRecover",
             "druvo Service registered, start recover !",
             "druvo registerForServiceNotifications failed !",
             [](ClientLibrary& library, Device& device) {
                 Device* target = &device;
                 // Registered with 2, as druvoEvent(2, 6, {}, {}) repeats. Only the code is
                 // recorded, hence "cb A 6".
                 return library.druvo().registerClient(
                                [target](int32_t code, std::vector<int32_t>, std::vector<int64_t>) {
                                    target->recordCallable("A", std::to_string(code));
                                },
                                2) == 0;
             },
             [](Device& device) { return device.druvoEvent(2, 6, {}, {}); }, "cb A 6",
             [](ClientLibrary& library) { return library.druvo().sendCommonData(1, 2); }},
            {"Motion", Service::Motion, kMotionTag, "VokMotionCmdRecover",
             "motion Service registered, start recover !",
             "motion registerForServiceNotifications failed !",
             [](ClientLibrary& library, Device& device) {
                 Device* target = &device;
                 return library.motion().registerCallback([target](int32_t type,
                                                                   std::vector<int32_t> data) {
                     // Records the element count, not the elements: type 4 with {1, 2} becomes "cb
                     // A 4 2".
                     target->recordCallable(
                             "A", std::to_string(type) + " " + std::to_string(data.size()));
                 }) == 0;
             },
             [](Device& device) {
                 return device.motionEvent(4, {1, 2});
             },
             "cb A 4 2", [](ClientLibrary& library) { return library.motion().sendInfo(0, {}); }},
    };
}

}  // namespace vok::test
