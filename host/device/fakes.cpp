/*
 * Implements the fake services and the binder that impersonates them. An incoming call goes
 * through receive(), which records it, springs a kill trap if one is armed and picks the
 * configured answer; the method then updates its listeners, and reply() turns the answer into a
 * status and result. Events go the other way: the targets are copied under stateMutex, and post()
 * queues the calls to run in the fake's process. Listeners are called without stateMutex held,
 * because they may call straight back into the service.
 */
#include "fakes.h"

#include <algorithm>
#include <optional>

namespace host::device::internal {

namespace {

// The separator depends on whether anything has been written yet, not on the position: a leading
// empty part disappears, so "" and "1" give "1", while an empty part in the middle stays visible,
// so "a", "" and "b" give "a, , b".
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

// Takes the 32-bit arguments and the 64-bit handles alike, as the former widen without loss.
std::string str(int64_t value) {
    return std::to_string(value);
}

}  // namespace

// ---- FakeService ----

FakeService::FakeService(std::shared_ptr<FakeSite> site, Service service)
    : site(std::move(site)), kind(service) {}

// Checks the name against the service's operations, so a misspelt one is reported by false instead
// of being stored and never used. The answer holds for every later call of the operation until it
// is replaced or reset.
bool FakeService::setAnswer(const std::string& operation, Answer answer) {
    const auto& known = operations(kind);
    if (std::find(known.begin(), known.end(), operation) == known.end()) return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    answers[operation] = answer;
    return true;
}

bool FakeService::resetAnswer(const std::string& operation) {
    const auto& known = operations(kind);
    if (std::find(known.begin(), known.end(), operation) == known.end()) return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    // Without an entry receive() falls back to Answer::ok(). Erasing an answer that was never set
    // changes nothing and still returns true.
    answers.erase(operation);
    return true;
}

void FakeService::setNested(bool on) {
    std::lock_guard<std::mutex> lock(stateMutex);
    nestedOn = on;
}

bool FakeService::nested() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return nestedOn;
}

// The common entry of the service calls. It records before it looks for a trap, so the call that
// kills the process is in the capture too, and it takes stateMutex only afterwards, so the site is
// called without it. The answer is returned as a copy, which a later setAnswer() does not alter.
Answer FakeService::receive(const std::string& operation, std::string args) {
    site->recordCall(ServiceCall{kind, operation, std::move(args)});
    // The optional says whether a trap was armed, its bool only whether death notifications are to
    // be held: a trap holding false still kills.
    if (std::optional<bool> hold = site->takeKillTrap(kind, operation)) {
        // Dies before answering: the caller's transaction fails, whatever is returned below.
        site->die(*hold);
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    auto it = answers.find(operation);
    return it == answers.end() ? Answer::ok() : it->second;
}

// Only a Value writes the result; the two failures leave it alone and travel in the status. The
// value 3 as Value gives an OK status with result 3, as Specific it gives a service-specific error
// with code 3.
ndk::ScopedAStatus FakeService::reply(const Answer& answer, int32_t* result) {
    switch (answer.kind) {
        case Answer::Kind::Fail:
            return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_STATE);
        case Answer::Kind::Specific:
            return ndk::ScopedAStatus::fromServiceSpecificError(answer.value);
        case Answer::Kind::Value:
            break;
    }
    *result = answer.value;
    return ndk::ScopedAStatus::ok();
}

// Goes round receive() on purpose of its effect: the call is recorded, but it springs no trap, has
// no configurable answer and returns 0.
ndk::ScopedAStatus FakeService::reserved(const char* operation, int32_t* result) {
    site->recordCall(ServiceCall{kind, operation, ""});
    *result = 0;
    return ndk::ScopedAStatus::ok();
}

// Runs fn in the fake's process, after whatever was posted before it. It returns without waiting
// for fn, and false means the process did not take the work.
bool FakeService::post(std::function<void()> fn) {
    // This kept is the base class's callback queue; the fakes for ao, druvo and motion use the
    // same name for their registered listeners. The local shared pointer goes into the drain job,
    // so the queue outlives the fake if need be.
    std::shared_ptr<CallbackQueue> queue = kept;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->items.push_back(std::move(fn));
        // A drainer is at work and will reach the new item: it clears draining under this same
        // lock and only on seeing the queue empty, so an item cannot slip in between its last look
        // and its end.
        if (queue->draining) return true;
        queue->draining = true;
    }
    // One drainer at a time leaves the process's other threads free for incoming calls.
    bool posted = site->runInProcess([queue] {
        for (;;) {
            std::function<void()> item;
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                if (queue->items.empty()) {
                    queue->draining = false;
                    return;
                }
                // Moved out so that it runs without the lock, which lets a callback post further
                // events; those go to the end of the queue and this same loop runs them.
                item = std::move(queue->items.front());
                queue->items.pop_front();
            }
            item();
        }
    });
    if (!posted) {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Nobody will drain the queue now, so its contents are dropped, and clearing the flag lets
        // a later post() try again instead of relying on a drainer that never started.
        queue->items.clear();
        queue->draining = false;
    }
    return posted;
}

std::string FakeService::callbackName(const ndk::SpAIBinder& callback) {
    return site->callbackName(callback.get());
}

// ---- ao ----

ndk::ScopedAStatus FakeAo::init(const std::string& in_initParam, int32_t* _aidl_return) {
    // The pattern of the calls that keep no state: receive() gets the arguments as text, and its
    // answer goes straight through reply() into status and result.
    return reply(receive("init", formatString(in_initParam)), _aidl_return);
}

ndk::ScopedAStatus FakeAo::registerListener(
        const std::shared_ptr<ao::IAOServiceListener>& in_listener, int32_t in_pipelineId,
        int32_t in_listenerId, int32_t in_listenerParam, int32_t* _aidl_return) {
    // Worked out before receive(), which records it, and stored with the listener, so that the
    // call's record and listeners() show the same name. A null listener goes through the naming
    // too and is recorded like any other.
    std::string name = callbackName(in_listener ? in_listener->asBinder() : nullptr);
    Answer answer =
            receive("registerListener",
                    join({name, str(in_pipelineId), str(in_listenerId), str(in_listenerParam)}));
    // A refused registration or a null listener keeps nothing, yet the call is recorded and
    // answered in the usual way.
    if (accepted(answer) && in_listener) {
        std::lock_guard<std::mutex> lock(stateMutex);
        // One listener per key; registering a key again moves it to the end.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const Listener& l) {
                                      return l.pipelineId == in_pipelineId &&
                                             l.listenerId == in_listenerId;
                                  }),
                   kept.end());
        // The order matters to done() and error(), which call listeners as they stand here. With
        // keys (1, 1) and (1, 2) registered, registering (1, 1) again leaves (1, 2) first and (1,
        // 1) last.
        kept.push_back(Listener{in_pipelineId, in_listenerId, name, in_listener});
    }
    // Outside the lock: the listener may call this service.
    if (accepted(answer) && in_listener && nested()) in_listener->onError(kNestedEvent);
    // With nesting on, the event has been sent before this reply, so the client has to cope with a
    // callback while its registration call is still open.
    return reply(answer, _aidl_return);
}

ndk::ScopedAStatus FakeAo::registerPipelineWithParams(int32_t in_pipelineId,
                                                      const std::string& in_parameter,
                                                      int32_t* _aidl_return) {
    return reply(receive("registerPipelineWithParams",
                         join({str(in_pipelineId), formatString(in_parameter)})),
                 _aidl_return);
}

ndk::ScopedAStatus FakeAo::runCommandWithParams(const std::string& in_command,
                                                const std::string& in_params,
                                                int32_t* _aidl_return) {
    return reply(receive("runCommandWithParams",
                         join({formatString(in_command), formatString(in_params)})),
                 _aidl_return);
}

ndk::ScopedAStatus FakeAo::unregisterListener(int32_t in_pipelineId, int32_t in_listenerId,
                                              int32_t* _aidl_return) {
    // The answer does not depend on whether the key is known: unregistering a listener that was
    // never registered removes nothing and returns whatever was configured.
    Answer answer = receive("unregisterListener", join({str(in_pipelineId), str(in_listenerId)}));
    std::shared_ptr<ao::IAOServiceListener> dropped;
    if (accepted(answer)) {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Listener& l) {
            return l.pipelineId == in_pipelineId && l.listenerId == in_listenerId;
        });
        if (it != kept.end()) {
            dropped = std::move(it->listener);
            kept.erase(it);
        }
    }
    // Released outside the lock: the last reference goes back to the client's process.
    dropped.reset();
    return reply(answer, _aidl_return);
}

// Hands out shared pointers, so the caller can use the listeners after the lock is gone, even if
// one is unregistered in the meantime.
std::vector<std::shared_ptr<ao::IAOServiceListener>> FakeAo::listenersOf(int32_t pipelineId) const {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<std::shared_ptr<ao::IAOServiceListener>> out;
    for (const Listener& l : kept) {
        if (l.pipelineId == pipelineId) out.push_back(l.listener);
    }
    return out;
}

// The targets are settled at the time of the call: a listener registered after it does not get the
// event, and one unregistered before the queue gets to it still does.
int FakeAo::done(int32_t pipelineId, int32_t resultValue, const std::string& resultData) {
    auto targets = listenersOf(pipelineId);
    if (targets.empty()) return 0;
    ao::PipelineHidlResult result;
    result.resultValue = resultValue;
    result.resultData = resultData;
    post([targets, result] {
        for (const auto& listener : targets) listener->onPipelineDone(result);
    });
    // Counts the listeners the event was meant for. The calls themselves run later, from the
    // queue.
    return static_cast<int>(targets.size());
}

int FakeAo::error(int32_t pipelineId, int32_t errcode) {
    auto targets = listenersOf(pipelineId);
    if (targets.empty()) return 0;
    // Uses the same queue as done(), so a test that calls done() and then error() has the
    // listeners called in that order.
    post([targets, errcode] {
        for (const auto& listener : targets) listener->onError(errcode);
    });
    return static_cast<int>(targets.size());
}

std::vector<std::string> FakeAo::listeners(int32_t pipelineId) const {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<std::string> out;
    for (const Listener& l : kept) {
        // Gives the names stored at registration, in the order in which events are delivered.
        if (l.pipelineId == pipelineId) out.push_back(l.name);
    }
    return out;
}

// ---- druvo ----

ndk::ScopedAStatus FakeDruvo::getCapabilities(std::vector<druvo::DRUVOCapability>* _aidl_return) {
    // This call returns a list and no result code, so the number in a Value answer goes unused and
    // only the answer's kind counts.
    Answer answer = receive("getCapabilities", "");
    if (answer.kind != Answer::Kind::Value) {
        // reply() needs somewhere to write, but for the two failing kinds that reach it here it
        // leaves the variable untouched.
        int32_t unused = 0;
        return reply(answer, &unused);
    }
    auto types = site->druvoCapabilities();
    // No list at all makes the call fail, whereas an empty list is a successful answer with no
    // capabilities.
    if (!types) return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_STATE);
    _aidl_return->clear();
    for (int32_t type : *types) {
        druvo::DRUVOCapability capability;
        capability.clientType = type;
        _aidl_return->push_back(capability);
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus FakeDruvo::registerClient(
        const std::shared_ptr<druvo::IDRUVOServiceCallBack>& in_callback, int32_t in_clientType,
        const std::string& in_param, druvo::DRUVOClientHandleType* out_handle,
        int32_t* _aidl_return) {
    std::string name = callbackName(in_callback ? in_callback->asBinder() : nullptr);
    Answer answer =
            receive("registerClient", join({name, str(in_clientType), formatString(in_param)}));
    if (answer.kind == Answer::Kind::Value) {
        // Any OK answer hands out a handle; only an accepted one keeps the listener.
        std::lock_guard<std::mutex> lock(stateMutex);
        // The counter moves on even if the client is not kept. With nextHandle at 5 and an OK
        // answer of value 3, the caller gets handle 5, nothing is stored, and the next
        // registration gets 6.
        int64_t handle = nextHandle++;
        out_handle->handle = handle;
        if (answer.value == 0 && in_callback) {
            // Stored by handle, so if setNextHandle() has turned the counter back and a handle
            // comes up again, the new client replaces the earlier one.
            kept[handle] = Client{DruvoClient{handle, in_clientType, name}, in_callback};
        }
    }
    // Here stateMutex has been released again, so the callback is free to call this service.
    if (accepted(answer) && in_callback && nested()) {
        druvo::DRUVOServiceResult event;
        event.eventCode = kNestedEvent;
        // The event carries the handle just assigned, which reaches the client this way before the
        // registration call has returned it.
        in_callback->NotifyDRUVOEvent(*out_handle, event);
    }
    return reply(answer, _aidl_return);
}

ndk::ScopedAStatus FakeDruvo::sendCommonData(int32_t in_firstValue, int32_t in_secondValue,
                                             int32_t* _aidl_return) {
    return reply(receive("sendCommonData", join({str(in_firstValue), str(in_secondValue)})),
                 _aidl_return);
}

ndk::ScopedAStatus FakeDruvo::unregisterClient(const druvo::DRUVOClientHandleType& in_handle,
                                               int32_t* _aidl_return) {
    Answer answer = receive("unregisterClient", str(in_handle.handle));
    std::shared_ptr<druvo::IDRUVOServiceCallBack> dropped;
    if (accepted(answer)) {
        std::lock_guard<std::mutex> lock(stateMutex);
        // An unknown handle removes nothing and changes nothing about the answer.
        auto it = kept.find(in_handle.handle);
        if (it != kept.end()) {
            // Moved out of the entry, so that erasing it under the lock does not drop the
            // reference; that happens below, once the lock is released.
            dropped = std::move(it->second.callback);
            kept.erase(it);
        }
    }
    dropped.reset();
    return reply(answer, _aidl_return);
}

void FakeDruvo::setNextHandle(int64_t handle) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Affects later registrations only; clients already kept stay under their old handles.
    nextHandle = handle;
}

// Reaches every client of the type, each with its own handle. With handles 1 and 3 of type 2 and
// handle 2 of type 3, an event for type 2 makes two calls, with handles 1 and 3, and returns 2.
int FakeDruvo::event(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                     const std::vector<int64_t>& longValues) {
    std::vector<std::pair<int64_t, std::shared_ptr<druvo::IDRUVOServiceCallBack>>> targets;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        for (const auto& [handle, client] : kept) {
            // The callback is copied along with the handle, so the posted job needs neither the
            // lock nor the entry, which may be gone by the time it runs.
            if (client.info.clientType == clientType) targets.emplace_back(handle, client.callback);
        }
    }
    if (targets.empty()) return 0;
    druvo::DRUVOServiceResult result;
    result.eventCode = eventCode;
    result.intValues = intValues;
    result.longValues = longValues;
    post([targets, result] {
        for (const auto& [handle, callback] : targets) {
            druvo::DRUVOClientHandleType handleType;
            handleType.handle = handle;
            callback->NotifyDRUVOEvent(handleType, result);
        }
    });
    return static_cast<int>(targets.size());
}

std::vector<DruvoClient> FakeDruvo::clients() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<DruvoClient> out;
    for (const auto& [handle, client] : kept) out.push_back(client.info);
    return out;
}

// ---- motion ----

ndk::ScopedAStatus FakeMotion::registerCallback(
        const std::shared_ptr<motion::IMotionCallback>& in_callback, int32_t* _aidl_return) {
    std::string name = callbackName(in_callback ? in_callback->asBinder() : nullptr);
    Answer answer = receive("registerCallback", name);
    if (accepted(answer) && in_callback) {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Unlike the ao listeners these have no key, so registering the same callback twice makes
        // two entries, and the last one is the one that gets events.
        kept.emplace_back(name, in_callback);
    }
    if (accepted(answer) && in_callback && nested()) {
        motion::Motions_event_t event;
        event.motionType = kNestedEvent;
        in_callback->onMotionupdated(event);
    }
    return reply(answer, _aidl_return);
}

ndk::ScopedAStatus FakeMotion::startMotionReco(int32_t in_recoMotion, int32_t in_arg1,
                                               int32_t in_arg2, int32_t* _aidl_return) {
    return reply(receive("startMotionReco", join({str(in_recoMotion), str(in_arg1), str(in_arg2)})),
                 _aidl_return);
}

ndk::ScopedAStatus FakeMotion::stopMotionReco(int32_t in_recoMotion, int32_t* _aidl_return) {
    return reply(receive("stopMotionReco", str(in_recoMotion)), _aidl_return);
}

ndk::ScopedAStatus FakeMotion::sendInfoToMotion(int32_t in_recoMotion,
                                                const std::vector<int32_t>& in_info,
                                                int32_t* _aidl_return) {
    return reply(receive("sendInfoToMotion", join({str(in_recoMotion), formatList(in_info)})),
                 _aidl_return);
}

// Only the newest registration is served: after A and then B, the event goes to B alone, although
// callbacks() lists both. The result is therefore 1, or 0 when none is registered.
int FakeMotion::event(int32_t motionType, const std::vector<int32_t>& motionData) {
    std::shared_ptr<motion::IMotionCallback> target;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (kept.empty()) return 0;
        target = kept.back().second;
    }
    motion::Motions_event_t event;
    event.motionType = motionType;
    event.motionData = motionData;
    post([target, event] { target->onMotionupdated(event); });
    return 1;
}

std::vector<std::string> FakeMotion::callbacks() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<std::string> out;
    for (const auto& entry : kept) out.push_back(entry.first);
    return out;
}

// ---- face ----

ndk::ScopedAStatus FakeFace::sendCommand(int32_t in_command, const std::vector<uint8_t>& in_data,
                                         int32_t* _aidl_return) {
    Answer answer = receive("sendCommand", join({str(in_command), formatList(in_data)}));
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Kept whatever the answer is, so commands() also lists those that were answered with a
        // failure. The raw bytes are stored here, next to the text form that receive() recorded.
        received.emplace_back(in_command, in_data);
    }
    return reply(answer, _aidl_return);
}

std::vector<std::pair<int32_t, std::vector<uint8_t>>> FakeFace::commands() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return received;
}

// ---- factories ----

std::shared_ptr<FakeService> makeFake(Service service, std::shared_ptr<FakeSite> site) {
    // Decides which class stands behind each service, and Device's unchecked casts rely on it: a
    // change here needs the same change there. The objects come from SharedRefBase::make because
    // NDK binder objects have to be owned that way for their reference counting to work.
    switch (service) {
        case Service::Ao:
            return ndk::SharedRefBase::make<FakeAo>(std::move(site));
        case Service::Druvo:
            return ndk::SharedRefBase::make<FakeDruvo>(std::move(site));
        case Service::Motion:
            return ndk::SharedRefBase::make<FakeMotion>(std::move(site));
        case Service::Face:
            return ndk::SharedRefBase::make<FakeFace>(std::move(site));
    }
    // Reached only with a value outside the enumerators handled above.
    return nullptr;
}

namespace {

// What this returns becomes the binder's user data. makeImpostorBinder() passes null, so there is
// none, and the destroy function has nothing to free.
void* impostorCreate(void* args) {
    return args;
}
void impostorDestroy(void* /*userData*/) {}
binder_status_t impostorTransact(AIBinder* /*binder*/, transaction_code_t /*code*/,
                                 const AParcel* /*in*/, AParcel* /*out*/) {
    // Every code handed to this function gets the same error, so a client that did obtain the
    // binder sees its calls fail although the process is alive.
    return STATUS_UNKNOWN_TRANSACTION;
}

}  // namespace

ndk::SpAIBinder makeImpostorBinder() {
    // The class is defined once, on the first call, and shared by all impostors. Its descriptor is
    // its own, so associating such a binder with the class of a real service's interface fails.
    static AIBinder_Class* clazz = AIBinder_Class_define("host.device.IImpostor", impostorCreate,
                                                         impostorDestroy, impostorTransact);
    // AIBinder_new returns a reference that the caller owns, and SpAIBinder takes it over without
    // adding another.
    return ndk::SpAIBinder(AIBinder_new(clazz, nullptr));
}

}  // namespace host::device::internal
