// The service manager: a manifest of declared instance names, kept apart from the binders that
// processes have registered. Look-ups never wait unless asked to.
#include <android/binder_manager.h>
#include <host/binder_control.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "driver.h"
#include "internal.h"

namespace host::binder {

namespace {

struct Registration {
    AIBinder* binder;  // the registered object, with a strong reference
    Process* registrant;
};

struct ServiceManager {
    std::set<std::string> declared;
    std::map<std::string, Registration> registered;
    std::map<std::string, int> hidden;
    std::map<std::string, std::function<void()>> hooks;
    std::condition_variable changed;
};

ServiceManager& manager() {
    static ServiceManager* sm = new ServiceManager;  // outlives every library destructor
    return *sm;
}

// With the lock held.
AIBinder* lookUpLocked(const std::string& name, std::function<void()>* hook) {
    ServiceManager& sm = manager();
    auto hidden = sm.hidden.find(name);
    if (hidden != sm.hidden.end() && hidden->second > 0) {
        if (--hidden->second == 0) sm.hidden.erase(hidden);
        return nullptr;
    }
    auto it = sm.registered.find(name);
    if (it == sm.registered.end()) return nullptr;
    AIBinder* binder = internal::binderForLocked(it->second.binder, internal::currentProcessRaw());
    internal::noteLookupLocked(name, binder);
    auto h = sm.hooks.find(name);
    if (h != sm.hooks.end()) {
        *hook = std::move(h->second);
        sm.hooks.erase(h);
    }
    return binder;
}

AIBinder* lookUp(const char* instance, const char* traceName) {
    if (instance == nullptr) return nullptr;
    std::function<void()> hook;
    AIBinder* binder = nullptr;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        binder = lookUpLocked(instance, &hook);
    }
    if (hook) hook();
    trace(traceName, internal::quote(instance), internal::describe(binder));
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

// Placeholder until the manager keeps stale answers.
void serveStaleLookups(const std::string& /*instance*/, int /*n*/) {}

}  // namespace host::binder

using host::binder::manager;
namespace internal = host::binder::internal;

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance) {
    if (binder == nullptr || instance == nullptr) return EX_ILLEGAL_ARGUMENT;
    AIBinder* replaced = nullptr;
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
    }
    if (replaced != nullptr) AIBinder_decStrong(replaced);
    host::binder::trace("AServiceManager_addService",
                        internal::describe(binder) + ", " + internal::quote(instance), "0");
    return EX_NONE;
}

AIBinder* AServiceManager_checkService(const char* instance) {
    return host::binder::lookUp(instance, "AServiceManager_checkService");
}

AIBinder* AServiceManager_waitForService(const char* instance) {
    if (instance == nullptr) return nullptr;
    for (;;) {
        std::function<void()> hook;
        AIBinder* binder = nullptr;
        {
            std::unique_lock<std::mutex> lock(internal::worldMutex());
            if (manager().declared.count(instance) == 0) break;
            binder = host::binder::lookUpLocked(instance, &hook);
            if (binder == nullptr) {
                manager().changed.wait(lock);
                continue;
            }
        }
        if (hook) hook();
        host::binder::trace("AServiceManager_waitForService", internal::quote(instance),
                            internal::describe(binder));
        return binder;
    }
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
    std::function<void()> hook;
    manager().changed.wait_for(lock, std::chrono::seconds(5), [&] {
        binder = host::binder::lookUpLocked(instance, &hook);
        return binder != nullptr;
    });
    lock.unlock();
    if (hook) hook();
    return binder;
}

bool AServiceManager_isDeclared(const char* instance) {
    if (instance == nullptr) return false;
    bool declared = false;
    {
        std::lock_guard<std::mutex> lock(internal::worldMutex());
        declared = manager().declared.count(instance) > 0;
    }
    host::binder::trace("AServiceManager_isDeclared", internal::quote(instance),
                        declared ? "true" : "false");
    return declared;
}
