#include "hub.h"

#include <cstddef>
#include <utility>

namespace host::device::internal {

std::string Hub::Event::line() const {
    switch (kind) {
        case Kind::Log:
            return host::log::formatBrief(log);
        case Kind::Call:
            return call().line();
        case Kind::Callable:
            return formatCallable(name(), args());
        case Kind::Pause:
            return "pause " + std::to_string(micros());
        case Kind::Trace:
            return formatTrace(trace());
    }
    return "";
}

void Hub::add(Event event) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mConnected) return;
    // The observer is called under the lock, so it sees events in capture order.
    if (mObserver != nullptr) {
        switch (event.kind) {
            case Event::Kind::Log:
                mObserver->onLog(event.log);
                break;
            case Event::Kind::Call:
                mObserver->onServiceCall(event.call());
                break;
            case Event::Kind::Callable:
                mObserver->onCallable(event.name(), event.args());
                break;
            case Event::Kind::Pause:
                mObserver->onPause(event.micros());
                break;
            case Event::Kind::Trace:
                mObserver->onTrace(event.trace());
                break;
        }
    }
    if (mCount < mEvents.size()) {
        mEvents[mCount] = std::move(event);
    } else {
        mEvents.push_back(std::move(event));
    }
    ++mCount;
}

// Every library line passes here: appended in place, with no event built and moved first.
void Hub::recordLog(const host::log::Entry& entry) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mConnected) return;
    if (mObserver != nullptr) mObserver->onLog(entry);
    // A slot left by clear() keeps its strings' room, so the copy seldom allocates.
    Event& event = mCount < mEvents.size() ? mEvents[mCount] : mEvents.emplace_back();
    ++mCount;
    event.kind = Event::Kind::Log;
    event.other.reset();
    event.log = entry;
}

void Hub::recordCall(ServiceCall call) {
    add({Event::Kind::Call,
         {},
         std::make_shared<const Event::Other>(Event::Other{std::move(call), {}, {}, 0, {}})});
}

void Hub::recordCallable(const std::string& name, const std::string& args) {
    add({Event::Kind::Callable,
         {},
         std::make_shared<const Event::Other>(Event::Other{{}, name, args, 0, {}})});
}

void Hub::recordPause(useconds_t micros) {
    add({Event::Kind::Pause,
         {},
         std::make_shared<const Event::Other>(Event::Other{{}, {}, {}, micros, {}})});
}

void Hub::recordTrace(const host::binder::TraceCall& call) {
    add({Event::Kind::Trace,
         {},
         std::make_shared<const Event::Other>(Event::Other{{}, {}, {}, 0, call})});
}

void Hub::setObserver(Observer* observer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mObserver = observer;
}

void Hub::disconnect() {
    std::lock_guard<std::mutex> lock(mMutex);
    mConnected = false;
    mObserver = nullptr;
}

std::vector<Hub::Event> Hub::events() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<Event>(mEvents.begin(),
                              mEvents.begin() + static_cast<std::ptrdiff_t>(mCount));
}

void Hub::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    // The slots stay, to be written over by the next events.
    mCount = 0;
}

std::string Hub::callbackName(const AIBinder* callback) {
    if (callback == nullptr) return "null";
    // A proxy exists per process; the object behind it is the same for every service.
    uint64_t id = host::binder::objectId(callback);
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mNumbers.find(id);
    if (it == mNumbers.end()) it = mNumbers.emplace(id, ++mLastNumber).first;
    return "L" + std::to_string(it->second);
}

std::optional<std::vector<int32_t>> Hub::druvoCapabilities() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDruvoCapabilities;
}

void Hub::setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDruvoCapabilities = std::move(clientTypes);
}

int64_t Hub::druvoHandleStart() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDruvoHandleStart;
}

void Hub::setDruvoHandleStart(int64_t start) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDruvoHandleStart = start;
}

void Hub::armKillTrap(Service service, const std::string& operation, bool hold) {
    std::lock_guard<std::mutex> lock(mMutex);
    mKillTraps[{service, operation}] = hold;
}

std::optional<bool> Hub::takeKillTrap(Service service, const std::string& operation) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mKillTraps.find({service, operation});
    if (it == mKillTraps.end()) return std::nullopt;
    bool hold = it->second;
    mKillTraps.erase(it);
    return hold;
}

}  // namespace host::device::internal
