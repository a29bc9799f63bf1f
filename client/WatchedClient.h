// The path that the AO, camera always-on and motion clients share: a connected wrapper on
// demand, the recovery after the service's death or its registration, the two handlers binder
// calls for those, and what the client's unload does first. Each client keeps its entry points,
// its records and its replay rule in its own file, with a Client struct of static members that
// it hands this template.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/log.h>

#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ClientLines.h"
#include "DeathGate.h"
#include "ServiceWatch.h"
#include "VokMutex.h"

namespace vok {

// The records held by the objects in records, which are left empty.
template <typename... Record>
std::tuple<Record...> TakeOut(std::tuple<Record&...> records) {
    return std::apply(
            [](Record&... record) {
                return std::tuple<Record...>(std::exchange(record, Record())...);
            },
            records);
}

// Who asks for the wrapper. A call that connects first registers again the records that a
// recovery could not bring back. The calls of a replay are that registration, so they only
// connect: the path from a call to the service runs straight, never back into a replay.
enum class From { Call, Replay };

// Connection is the client's AIDL wrapper class and lines its ClientLines. Client, all static,
// with the client's lock written L:
//   Lock()                  L, declared VOK_RETURN_CAPABILITY(L);
//   Wrapper()               the holder of the connected wrapper, VOK_REQUIRES(L) like those below;
//   Watch()                 its ServiceWatch;
//   ConnectedNoLock(Interface&)   what a new connection does before anything else;
//   RecordsNoLock()         its records, as a std::tie of the objects that hold them;
//   KeepsRecordsNoLock()    whether any of them holds a registration;
//   ReplayNoLock(const Record&...)  registers the records again through the client's workers,
//                                   with From::Replay, in the client's order; false when the
//                                   service could not be reached.
// A worker writes its entry line before the connection it makes, so a replay connects in its
// first call, not before it.
template <typename Client, typename Connection, const ClientLines& lines>
class WatchedClient {
  public:
    using Interface = typename std::remove_reference_t<decltype(Client::Wrapper())>::element_type;
    // A copy of the records, by value.
    using Records = decltype(TakeOut(Client::RecordsNoLock()));

    // The client's last object, declared after its Client (which names every other object of
    // the client), so that it is the first to go at unload. Its destruction closes the client:
    // from then on a death starts no recovery, and one under way has ended; then the
    // registration request goes, after a notification in progress. Only then do the records,
    // the lock and the wrapper go, in any order: none of them is used any more, and the
    // wrapper's destruction, which unlinks the death notification, takes no lock.
    class Unload {
      public:
        Unload() = default;
        ~Unload() {
            deathGate.Close();
            Client::Watch().End();
        }
        Unload(const Unload&) = delete;
        Unload& operator=(const Unload&) = delete;
    };

    // The connected wrapper, connecting a new one when there is none; null if the service is
    // not reachable.
    template <From from = From::Call>
    static Interface* ObtainNoLock() VOK_REQUIRES(Client::Lock()) {
        std::unique_ptr<Interface>& wrapper = Client::Wrapper();
        if (wrapper != nullptr) return wrapper.get();
        auto connection = std::make_unique<Connection>();
        if (!connection->Connect(ServiceDiedNotify)) {
            __android_log_print(ANDROID_LOG_ERROR, lines.tag, "%s", lines.unreachable);
            return nullptr;
        }
        wrapper = std::move(connection);
        Client::ConnectedNoLock(*wrapper);
        // Kept by a recovery that could not reconnect: this service has none of them yet.
        if constexpr (from == From::Call) {
            if (Client::KeepsRecordsNoLock()) RecoverNoLock(false);
        }
        return wrapper.get();
    }

    // True when a replayed call failed because the new service died in turn: the recovery its
    // death starts registers that part again, so the replay keeps it.
    static bool LostToADeathNoLock(int32_t result) VOK_REQUIRES(Client::Lock()) {
        return result != 0 && !Client::Wrapper()->IsServiceAlive();
    }

    // The death callback of every wrapper of the client, on the binder thread that delivers the
    // death.
    static void ServiceDiedNotify() VOK_EXCLUDES(Client::Lock()) {
        // Once the library unloads, the lock and the records are going: no recovery starts.
        DeathGate::Pass pass(deathGate);
        if (!pass) return;
        __android_log_print(ANDROID_LOG_ERROR, lines.tag, "%s", lines.died);
        MutexGuard guard(Client::Lock());
        RecoverNoLock(true);
    }

    // On a binder thread, each time the instance is registered once records wait for it.
    static void ServiceRegisteredNotify(const char* /*instance*/, AIBinder* registered,
                                        void* /*cookie*/) VOK_EXCLUDES(Client::Lock()) {
        // Ours to release; the recovery looks the service up like any connection.
        ndk::SpAIBinder owned(registered);
        MutexGuard guard(Client::Lock());
        // A call may have reconnected and replayed already.
        if (Client::Wrapper() != nullptr || !Client::KeepsRecordsNoLock()) return;
        __android_log_print(ANDROID_LOG_INFO, lines.tag, "%s", lines.registered);
        RecoverNoLock(false);
    }

  private:
    // Drops the wrapper, keeps the records aside, replays them (which reconnects) and, if the
    // service could not be reached, puts them back and asks to be told of its registration: a
    // process that only listens makes no later call.
    static void RecoverNoLock(bool discardWrapper) VOK_REQUIRES(Client::Lock()) {
        __android_log_print(ANDROID_LOG_INFO, lines.tag, "%s +", lines.recover);
        // From inside its own death notification: the destructor deletes the recipient, and
        // makes no unlink, which a dead binder can only refuse.
        if (discardWrapper) Client::Wrapper().reset();
        // Taken out while they are replayed: each call that reaches the service records its
        // part again.
        Records records = TakeOut(Client::RecordsNoLock());
        const bool reached = std::apply(
                [](const auto&... record)
                        VOK_REQUIRES(Client::Lock()) { return Client::ReplayNoLock(record...); },
                records);
        if (!reached) {
            Client::RecordsNoLock() = std::move(records);
            if (Client::KeepsRecordsNoLock()) Client::Watch().Arm(ServiceRegisteredNotify);
        }
        __android_log_print(ANDROID_LOG_INFO, lines.tag, "%s -", lines.recover);
    }

    // Constant-initialised, never destroyed: a death delivered while the library unloads finds
    // it.
    static inline DeathGate deathGate;
};

}  // namespace vok
