// The service manager: a manifest of declared instance names, kept apart from the binders that
// processes have registered. Look-ups never wait unless asked to.
#include <android/binder_manager.h>
#include <android/log.h>
#include <host/binder_control.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "internal.h"

namespace host::binder {

namespace {

struct Registration {
    AIBinder* binder;  // the registered object, with a strong reference
    Process* registrant;
};

// One request to be told of registrations: shared by the caller's handle, the manager and the
// calls on their way, so that a deleted one is never called and never freed under a call.
struct Watch {
    std::string instance;  // the name as the manager knows it
    // The caller's own string, kept as a device keeps it: compared with the name at every call
    // and handed to onRegister, so it must live as long as the registration.
    const char* callerInstance = nullptr;
    AServiceManager_onRegister onRegister = nullptr;
    void* cookie = nullptr;
    ProcessHandle process;
    int number = 0;
    std::mutex callMutex;  // held for the whole of a call
    bool deleted = false;  // guarded by callMutex
    std::atomic<std::thread::id> inCall{};
    // The registered binders not yet handed over, each with a strong reference, oldest first:
    // servicemanager's calls to one registration arrive one at a time and in order, whichever
    // binder thread takes each.
    std::mutex pendingMutex;
    std::deque<AIBinder*> pending;

    void push(AIBinder* binder) {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pending.push_back(binder);
    }
    AIBinder* pop() {
        std::lock_guard<std::mutex> lock(pendingMutex);
        AIBinder* binder = pending.front();
        pending.pop_front();
        return binder;
    }
};
using WatchPtr = std::shared_ptr<Watch>;

// One call on its way to a watch's process. Dropped unrun (its process died), it releases its
// binder all the same.
struct Ticket {
    WatchPtr watch;
    bool ran = false;
    ~Ticket() {
        if (!ran) AIBinder_decStrong(watch->pop());
    }
};

// A call to make once the world lock is released, with a strong reference for its process.
struct Notification {
    WatchPtr watch;
    AIBinder* binder;
};

struct ServiceManager {
    std::set<std::string> declared;
    std::map<std::string, Registration> registered;
    std::map<std::string, int> hidden;
    std::map<std::string, std::function<void()>> hooks;
    // Answers kept from before a death: the binder (with the manager's strong reference) and
    // how many more look-ups still get it.
    std::map<std::string, std::pair<AIBinder*, int>> stale;
    std::multimap<std::string, WatchPtr> watches;
    // Names whose notification requests are refused, as SELinux refuses a domain without find.
    std::set<std::string> refusedWatches;
    int nextWatch = 1;
    std::condition_variable changed;
};

ServiceManager& manager() {
    static ServiceManager* sm = new ServiceManager;  // outlives every library destructor
    return *sm;
}

// What a look-up or a registration leaves to do once the world lock is released.
struct AfterLock {
    std::function<void()> hook;
    AIBinder* release = nullptr;
    std::vector<Notification> notifications;

    void run();
};

// Hands over the oldest pending binder, with the call lock held.
void deliverNext(const WatchPtr& watch) {
    std::lock_guard<std::mutex> lock(watch->callMutex);
    AIBinder* binder = watch->pop();
    if (watch->deleted) {
        AIBinder_decStrong(binder);
        return;
    }
    if (strcmp(watch->callerInstance, watch->instance.c_str()) != 0) {
        internal::fatal("AServiceManager_registerForServiceNotifications",
                        "the instance string the caller passed changed or was freed before a "
                        "notification (CHECK_EQ of the registered name with it)");
    }
    watch->inCall = std::this_thread::get_id();
    watch->onRegister(watch->callerInstance, binder, watch->cookie);
    watch->inCall = std::thread::id();
}

void AfterLock::run() {
    AIBinder_decStrong(release);
    for (Notification& n : notifications) {
        // A binder thread of the watching process makes the call, as on a device. A dead
        // process hears nothing; the reference goes with the dropped call.
        n.watch->push(n.binder);
        auto ticket = std::make_shared<Ticket>();
        ticket->watch = n.watch;
        postToProcess(n.watch->process, [ticket] {
            ticket->ran = true;
            deliverNext(ticket->watch);
        });
    }
    notifications.clear();
    if (hook) hook();
}

// What servicemanager accepts as a name: 1 to 127 characters of [a-zA-Z0-9_./-].
bool validServiceName(const std::string& name) {
    if (name.empty() || name.size() > 127) return false;
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.' || c == '/') {
            continue;
        }
        return false;
    }
    return true;
}

// With the lock held: a call for every watch of name, if name counts as registered.
void notifyLocked(const std::string& name, AfterLock* after) {
    ServiceManager& sm = manager();
    if (sm.hidden.count(name) > 0) return;
    auto it = sm.registered.find(name);
    if (it == sm.registered.end()) return;
    auto range = sm.watches.equal_range(name);
    for (auto w = range.first; w != range.second; ++w) {
        AIBinder* binder = internal::binderForLocked(it->second.binder, w->second->process.get());
        after->notifications.push_back(Notification{w->second, binder});
    }
}

// With the lock held. A stale answer whose count runs out leaves its reference to release.
AIBinder* lookUpLocked(const std::string& name, AfterLock* after) {
    ServiceManager& sm = manager();
    auto hidden = sm.hidden.find(name);
    if (hidden != sm.hidden.end() && hidden->second > 0) {
        if (--hidden->second == 0) {
            sm.hidden.erase(hidden);
            // A slow boot's registration counts from now on, for watchers too.
            notifyLocked(name, after);
        }
        return nullptr;
    }
    AIBinder* found = nullptr;
    auto stale = sm.stale.find(name);
    if (stale != sm.stale.end()) {
        found = stale->second.first;
        if (--stale->second.second == 0) {
            after->release = found;
            sm.stale.erase(stale);
        }
    } else {
        auto it = sm.registered.find(name);
        if (it == sm.registered.end()) return nullptr;
        found = it->second.binder;
    }
    AIBinder* binder = internal::binderForLocked(found, internal::currentProcessRaw());
    internal::noteLookupLocked(name, binder);
    auto h = sm.hooks.find(name);
    if (h != sm.hooks.end()) {
        after->hook = std::move(h->second);
        sm.hooks.erase(h);
    }
    return binder;
}

AIBinder* lookUp(const char* instance, const char* traceName) {
    if (instance == nullptr) return nullptr;
    AfterLock after;
    AIBinder* binder = nullptr;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        binder = lookUpLocked(instance, &after);
    }
    after.run();
    if (tracing()) trace(traceName, internal::quote(instance), internal::describe(binder));
    return binder;
}

}  // namespace

namespace detail {

void dropRegistrationsOf(Process* process, std::vector<AIBinder*>* release) {
    ServiceManager& sm = manager();
    for (auto it = sm.registered.begin(); it != sm.registered.end();) {
        if (it->second.registrant == process || internal::nodeOwner(it->second.binder) == process) {
            release->push_back(it->second.binder);
            it = sm.registered.erase(it);
        } else {
            ++it;
        }
    }
}

void resetServiceManager(std::vector<AIBinder*>* release) {
    ServiceManager& sm = manager();
    for (auto& [name, registration] : sm.registered) release->push_back(registration.binder);
    sm.registered.clear();
    sm.declared.clear();
    sm.hidden.clear();
    sm.hooks.clear();
    for (auto& [name, answer] : sm.stale) release->push_back(answer.first);
    sm.stale.clear();
    sm.refusedWatches.clear();
    // The handles stay valid until their owners delete them; they are just never called again.
    sm.watches.clear();
    sm.nextWatch = 1;
}

}  // namespace detail

void declareInstance(const std::string& instance) {
    std::lock_guard<std::mutex> lock(internal::worldMutex());
    manager().declared.insert(instance);
    manager().changed.notify_all();
}

void undeclareInstance(const std::string& instance) {
    std::lock_guard<std::mutex> lock(internal::worldMutex());
    manager().declared.erase(instance);
}

void hideFromLookups(const std::string& instance, int n) {
    std::lock_guard<std::mutex> lock(internal::worldMutex());
    if (n > 0) {
        manager().hidden[instance] = n;
    } else {
        manager().hidden.erase(instance);
    }
}

void onNextLookup(const std::string& instance, std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(internal::worldMutex());
    manager().hooks[instance] = std::move(hook);
}

void refuseServiceNotifications(const std::string& instance, bool refuse) {
    std::lock_guard<std::mutex> lock(internal::worldMutex());
    if (refuse) {
        manager().refusedWatches.insert(instance);
    } else {
        manager().refusedWatches.erase(instance);
    }
}

void clearLookupSettings(const std::string& instance) {
    // Destroyed once the lock is let go: a hook may hold anything.
    std::function<void()> hook;
    std::function<void()> checkHook;
    AIBinder* release = nullptr;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        ServiceManager& sm = manager();
        sm.hidden.erase(instance);
        auto h = sm.hooks.find(instance);
        if (h != sm.hooks.end()) {
            hook = std::move(h->second);
            sm.hooks.erase(h);
        }
        auto stale = sm.stale.find(instance);
        if (stale != sm.stale.end()) {
            release = stale->second.first;
            sm.stale.erase(stale);
        }
        sm.refusedWatches.erase(instance);
        auto& checkHooks = world().checkHooks;
        auto c = checkHooks.find(instance);
        if (c != checkHooks.end()) {
            checkHook = std::move(c->second);
            checkHooks.erase(c);
        }
    }
    AIBinder_decStrong(release);
}

void serveStaleLookups(const std::string& instance, int n) {
    AIBinder* release = nullptr;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        ServiceManager& sm = manager();
        auto old = sm.stale.find(instance);
        if (old != sm.stale.end()) {
            release = old->second.first;
            sm.stale.erase(old);
        }
        auto it = sm.registered.find(instance);
        if (n > 0 && it != sm.registered.end()) {
            // The manager's own reference, as for a registration: the object's memory stays.
            AIBinder* held = internal::binderForLocked(it->second.binder,
                                                       internal::nodeOwner(it->second.binder));
            sm.stale[instance] = {held, n};
        }
    }
    AIBinder_decStrong(release);
}

}  // namespace host::binder

using host::binder::manager;
namespace internal = host::binder::internal;

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance) {
    if (binder == nullptr || instance == nullptr) return EX_ILLEGAL_ARGUMENT;
    if (!host::binder::validServiceName(instance)) return EX_ILLEGAL_ARGUMENT;
    AIBinder* replaced = nullptr;
    host::binder::AfterLock after;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        host::binder::Process* registrant = internal::currentProcessRaw();
        if (!internal::processAlive(registrant)) return EX_ILLEGAL_STATE;
        // The manager keeps its own reference on the object, wherever it lives.
        AIBinder* held = internal::binderForLocked(binder, internal::nodeOwner(binder));
        auto& registered = manager().registered;
        auto it = registered.find(instance);
        if (it != registered.end()) {
            replaced = it->second.binder;
            it->second = host::binder::Registration{held, registrant};
        } else {
            registered.emplace(instance, host::binder::Registration{held, registrant});
        }
        manager().changed.notify_all();
        host::binder::notifyLocked(instance, &after);
    }
    if (replaced != nullptr) AIBinder_decStrong(replaced);
    if (host::binder::tracing())
        host::binder::trace("AServiceManager_addService",
                            internal::describe(binder) + ", " + internal::quote(instance), "0");
    after.run();
    return EX_NONE;
}

AIBinder* AServiceManager_checkService(const char* instance) {
    return host::binder::lookUp(instance, "AServiceManager_checkService");
}

AIBinder* AServiceManager_waitForService(const char* instance) {
    if (instance == nullptr) return nullptr;
    for (;;) {
        host::binder::AfterLock after;
        AIBinder* binder = nullptr;
        {
            std::unique_lock<std::mutex> lock(internal::worldMutex());
            if (manager().declared.count(instance) == 0) break;
            binder = host::binder::lookUpLocked(instance, &after);
            if (binder == nullptr) {
                if (after.notifications.empty()) {
                    manager().changed.wait(lock);
                    continue;
                }
            }
        }
        after.run();
        if (binder == nullptr) continue;
        if (host::binder::tracing())
            host::binder::trace("AServiceManager_waitForService", internal::quote(instance),
                                internal::describe(binder));
        return binder;
    }
    if (host::binder::tracing())
        host::binder::trace("AServiceManager_waitForService", internal::quote(instance), "null");
    return nullptr;
}

AIBinder* AServiceManager_getService(const char* instance) {
    // Waits a little for a declared service, as the platform does; never for an undeclared one.
    AIBinder* binder = AServiceManager_checkService(instance);
    if (binder != nullptr || instance == nullptr || !AServiceManager_isDeclared(instance)) {
        return binder;
    }
    std::unique_lock<std::mutex> lock(internal::worldMutex());
    host::binder::AfterLock after;
    manager().changed.wait_for(lock, std::chrono::seconds(5), [&] {
        binder = host::binder::lookUpLocked(instance, &after);
        return binder != nullptr;
    });
    lock.unlock();
    after.run();
    return binder;
}

bool AServiceManager_isDeclared(const char* instance) {
    if (instance == nullptr) return false;
    bool declared = false;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        declared = manager().declared.count(instance) > 0;
    }
    if (host::binder::tracing())
        host::binder::trace("AServiceManager_isDeclared", internal::quote(instance),
                            declared ? "true" : "false");
    return declared;
}

struct AServiceManager_NotificationRegistration {
    host::binder::WatchPtr watch;
};

AServiceManager_NotificationRegistration* AServiceManager_registerForServiceNotifications(
        const char* instance, AServiceManager_onRegister onRegister, void* cookie) {
    if (instance == nullptr) {
        internal::fatal("AServiceManager_registerForServiceNotifications",
                        "instance is null (CHECK_NE(instance, nullptr))");
    }
    if (onRegister == nullptr) {
        internal::fatal("AServiceManager_registerForServiceNotifications",
                        "onRegister is null (CHECK_NE(onRegister, nullptr))");
    }
    auto watch = std::make_shared<host::binder::Watch>();
    watch->instance = instance;
    watch->callerInstance = instance;
    watch->onRegister = onRegister;
    watch->cookie = cookie;
    watch->process = host::binder::currentProcess();
    host::binder::AfterLock after;
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        // The service manager refuses a caller whose domain may not find the name, then a name
        // it would never register; the NDK then gives null.
        if (manager().refusedWatches.count(watch->instance) > 0) {
            refusal = internal::describeStatus(EX_SECURITY, 0, "");
        } else if (!host::binder::validServiceName(watch->instance)) {
            refusal = internal::describeStatus(EX_ILLEGAL_ARGUMENT, 0, "Invalid service name.");
        }
    }
    if (!refusal.empty()) {
        // The refusal as libbinder's client of the service manager, then the NDK, log it.
        internal::platformPrint(
                ANDROID_LOG_WARN, "ServiceManagerCppClient",
                "Failed to registerForNotifications for " + watch->instance + ": " + refusal);
        internal::platformLog(ANDROID_LOG_ERROR, nullptr,
                              "Failed to register for service notifications for " +
                                      watch->instance + ": " +
                                      internal::statusName(STATUS_UNKNOWN_ERROR));
        if (host::binder::tracing())
            host::binder::trace("AServiceManager_registerForServiceNotifications",
                                internal::quote(instance), "null");
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        watch->number = manager().nextWatch++;
        manager().watches.emplace(watch->instance, watch);
        // Registered already: told once, soon, like any later registration.
        auto it = manager().registered.find(watch->instance);
        if (it != manager().registered.end() && manager().hidden.count(watch->instance) == 0) {
            AIBinder* binder = internal::binderForLocked(it->second.binder, watch->process.get());
            after.notifications.push_back(host::binder::Notification{watch, binder});
        }
    }
    if (host::binder::tracing())
        host::binder::trace("AServiceManager_registerForServiceNotifications",
                            internal::quote(instance), "N" + std::to_string(watch->number));
    after.run();
    return new AServiceManager_NotificationRegistration{std::move(watch)};
}

void AServiceManager_NotificationRegistration_delete(
        AServiceManager_NotificationRegistration* registration) {
    if (registration == nullptr) {
        internal::fatal("AServiceManager_NotificationRegistration_delete",
                        "notification is null (CHECK_NE(notification, nullptr))");
    }
    host::binder::WatchPtr watch = std::move(registration->watch);
    delete registration;
    if (watch->inCall.load() == std::this_thread::get_id()) {
        // A device would wait here for this very call to return, for ever.
        fprintf(stderr,
                "AServiceManager_NotificationRegistration_delete called from inside its own "
                "onRegister callback: this deadlocks on a device\n");
        abort();
    }
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        auto range = manager().watches.equal_range(watch->instance);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == watch) {
                manager().watches.erase(it);
                break;
            }
        }
    }
    {
        // Waits for a call in progress; a call still queued sees the flag.
        std::lock_guard<std::mutex> lock(watch->callMutex);
        watch->deleted = true;
    }
    if (host::binder::tracing())
        host::binder::trace("AServiceManager_NotificationRegistration_delete",
                            "N" + std::to_string(watch->number), "");
}
