/*
 * Turns each incoming motion event into a direct call of the stored callable, which runs before
 * the reply is returned.
 */
#include "AidlMotionClientListener.h"

#include <cstdint>
#include <utility>
#include <vector>

AidlMotionClientListener::AidlMotionClientListener(MotionEventCallback callback)
    : callback(std::move(callback)) {}

AidlMotionClientListener::~AidlMotionClientListener() = default;

ndk::ScopedAStatus AidlMotionClientListener::onMotionupdated(
        const aidl::vendor::zantu::hardware::motion::Motions_event_t& event) {
    // The callable gets its own copy of the data.
    if (callback) callback(event.motionType, std::vector<int32_t>(event.motionData));
    // Reached with an empty callable too: the event is dropped and still answered OK.
    return ndk::ScopedAStatus::ok();
}
