// Object lifetime and references: classes, local objects, proxies (one per process and object),
// strong and weak counts.
#include <android/binder_ibinder.h>
#include <host/binder_control.h>

#include <mutex>

#include "driver.h"
#include "internal.h"

namespace host::binder {

void freeIfUnused(AIBinder* binder) {
    if (binder->strong == 0 && binder->weak == 0 && binder->freeable) delete binder;
}

// Called with the lock held; gives the caller a strong reference.
AIBinder* binderFor(AIBinder* binder, Process* process) {
    AIBinder* node = binder->local ? binder : binder->node;
    if (node->owner == process) {
        ++node->strong;
        return node;
    }
    auto it = process->proxies.find(node);
    if (it != process->proxies.end()) {
        ++it->second->strong;
        return it->second;
    }
    auto* proxy = new AIBinder;
    proxy->owner = process;
    proxy->local = false;
    proxy->node = node;
    proxy->holdsNode = true;
    proxy->strong = 1;
    ++node->strong;
    process->proxies[node] = proxy;
    return proxy;
}

namespace internal {

AIBinder* binderForLocked(AIBinder* binder, Process* process) {
    return binderFor(binder, process);
}

Process* nodeOwner(const AIBinder* binder) {
    return binder->local ? binder->owner : binder->node->owner;
}

}  // namespace internal

uint64_t objectId(const AIBinder* binder) {
    if (binder == nullptr) return 0;
    std::lock_guard<std::mutex> lock(world().mutex);
    return (binder->local ? binder : binder->node)->serial;
}

}  // namespace host::binder

using host::binder::Process;

// ---- Classes and objects ----

AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy,
                                      AIBinder_Class_onTransact onTransact) {
    if (interfaceDescriptor == nullptr || onCreate == nullptr || onDestroy == nullptr ||
        onTransact == nullptr) {
        return nullptr;
    }
    // Classes live for the whole program, as on a device.
    return new AIBinder_Class{interfaceDescriptor, onCreate, onDestroy, onTransact};
}

const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz) {
    return clazz->descriptor.c_str();
}

AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    void* userData = clazz->onCreate(args);
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto* binder = new AIBinder;
    binder->owner = host::binder::current();
    binder->clazz = clazz;
    binder->userData = userData;
    binder->strong = 1;
    binder->serial = w.nextSerial++;
    binder->owner->locals.insert(binder);
    return binder;
}

bool AIBinder_isRemote(const AIBinder* binder) {
    return binder != nullptr && !binder->local;
}

bool AIBinder_isAlive(const AIBinder* binder) {
    if (binder == nullptr) return false;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    if (binder->local) return true;
    return binder->holdsNode && binder->node->owner->alive;
}

binder_status_t AIBinder_ping(AIBinder* binder) {
    return AIBinder_isAlive(binder) ? STATUS_OK : STATUS_DEAD_OBJECT;
}

void AIBinder_incStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    ++binder->strong;
}

void AIBinder_decStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    auto& w = host::binder::world();
    AIBinder_Class_onDestroy onDestroy = nullptr;
    void* userData = nullptr;
    AIBinder* releaseNode = nullptr;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (--binder->strong > 0) return;
        binder->released = true;
        if (binder->local) {
            binder->owner->locals.erase(binder);
            onDestroy = binder->clazz->onDestroy;
            userData = binder->userData;
        } else {
            auto it = binder->owner->proxies.find(binder->node);
            if (it != binder->owner->proxies.end() && it->second == binder) {
                binder->owner->proxies.erase(it);
            }
            if (binder->holdsNode) {
                binder->holdsNode = false;
                releaseNode = binder->node;
            }
            // Links made through this proxy go with it.
            for (auto& link : w.links) {
                if (link->proxy == binder) link->state = host::binder::DeathLink::State::kDone;
            }
            host::binder::pruneLinks(w);
            binder->freeable = true;
            host::binder::freeIfUnused(binder);
        }
    }
    if (onDestroy != nullptr) {
        onDestroy(userData);
        std::lock_guard<std::mutex> lock(w.mutex);
        binder->freeable = true;
        host::binder::freeIfUnused(binder);
    }
    if (releaseNode != nullptr) AIBinder_decStrong(releaseNode);
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    if (binder == nullptr) return -1;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return binder->strong;
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    if (binder == nullptr || clazz == nullptr) return false;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    if (binder->local) return binder->clazz->descriptor == clazz->descriptor;
    // The remote object's interface is compared by descriptor, as binder does.
    if (binder->node->clazz->descriptor != clazz->descriptor) return false;
    binder->clazz = clazz;
    return true;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return binder->clazz;
}

void* AIBinder_getUserData(AIBinder* binder) {
    if (binder == nullptr || !binder->local) return nullptr;
    return binder->userData;
}

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    ++binder->weak;
    return new AIBinder_Weak{binder};
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        --weakBinder->binder->weak;
        host::binder::freeIfUnused(weakBinder->binder);
    }
    delete weakBinder;
}

AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    AIBinder* binder = weakBinder->binder;
    if (binder->released) return nullptr;
    ++binder->strong;
    return binder;
}
