// Object lifetime and references: classes, local objects, proxies (one per process and object),
// strong and weak counts, releases that reach the owner on its own thread, and interface checks.
#include <android/binder_ibinder.h>
#include <android/log.h>
#include <host/binder_control.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "driver.h"
#include "internal.h"

namespace host::binder {

namespace {

// The lowest free reference number, as the driver picks it.
int takeHandle(Process* process) {
    if (process->freeHandles.empty()) return process->nextHandle++;
    int handle = *process->freeHandles.begin();
    process->freeHandles.erase(process->freeHandles.begin());
    return handle;
}

void releaseHandle(Process* process, int handle) {
    if (handle + 1 != process->nextHandle) {
        process->freeHandles.insert(handle);
        return;
    }
    // The highest goes back to the counter, and with it the free ones just below.
    --process->nextHandle;
    while (!process->freeHandles.empty() &&
           *process->freeHandles.rbegin() + 1 == process->nextHandle) {
        process->freeHandles.erase(std::prev(process->freeHandles.end()));
        --process->nextHandle;
    }
}

}  // namespace

void freeIfUnusedLocked(AIBinder* binder) {
    if (binder->strong != 0 || binder->weak != 0 || !binder->freeable) return;
    AIBinder* node = binder->local ? nullptr : binder->node;
    if (node != nullptr) releaseHandle(binder->owner.get(), binder->handle);
    delete binder;
    // A proxy kept its object's memory until now.
    if (node != nullptr) decWeakLocked(node);
}

AIBinder* nodeOf(AIBinder* binder) {
    return binder->local ? binder : binder->node;
}

const AIBinder* nodeOf(const AIBinder* binder) {
    return binder->local ? binder : binder->node;
}

// The binder may be gone when this returns, so callers must not touch it afterwards.
void decWeakLocked(AIBinder* binder) {
    --binder->weak;
    freeIfUnusedLocked(binder);
}

AIBinder* binderFor(AIBinder* binder, Process* process) {
    AIBinder* node = nodeOf(binder);
    if (node->owner.get() == process) {
        ++node->strong;
        return node;
    }
    auto it = process->proxies.find(node);
    if (it != process->proxies.end()) {
        ++it->second->strong;
        return it->second;
    }
    auto* proxy = new AIBinder;
    proxy->owner = process->shared_from_this();
    proxy->local = false;
    proxy->node = node;
    proxy->holdsNode = true;
    proxy->strong = 1;
    proxy->handle = takeHandle(process);
    ++node->strong;
    ++node->weak;
    process->proxies[node] = proxy;
    return proxy;
}

// The reference cannot be dropped here: AIBinder_decStrong takes the world lock, which the caller
// holds, and may run onDestroy. It goes to a thread of the owner, or into garbage for the caller
// to let go after unlocking.
void releaseNodeLocked(AIBinder* node, Garbage* garbage, bool async) {
    Process* owner = node->owner.get();
    if (async && owner->alive) {
        Work work;
        work.release = node;
        enqueue(owner, std::move(work));
    } else {
        garbage->release.push_back(node);
    }
}

namespace internal {

AIBinder* binderForLocked(AIBinder* binder, Process* process) {
    return binderFor(binder, process);
}

Process* nodeOwner(const AIBinder* binder) {
    return nodeOf(binder)->owner.get();
}

// Marks the binder only while a hook is pending for instance, so a look-up made before the hook
// was set does not count.
void noteLookupLocked(const std::string& instance, AIBinder* binder) {
    if (binder == nullptr || world().checkHooks.count(instance) == 0) return;
    auto& names = binder->lookedUpAs;
    if (std::find(names.begin(), names.end(), instance) == names.end()) names.push_back(instance);
}

}  // namespace internal

void afterNextInterfaceCheck(const std::string& instance, std::function<void()> hook) {
    // Declared before the lock, so a hook that is replaced is destroyed after unlocking; its
    // captures may hold user code.
    std::function<void()> replaced;
    std::lock_guard<std::mutex> lock(world().mutex);
    replaced = std::exchange(world().checkHooks[instance], std::move(hook));
}

uint64_t objectId(const AIBinder* binder) {
    if (binder == nullptr) return 0;
    std::lock_guard<std::mutex> lock(world().mutex);
    // A proxy's own serial stays 0, so the object's is read. Serials start at 1, which leaves 0
    // for null.
    return nodeOf(binder)->serial;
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
    if (clazz == nullptr) {
        host::binder::internal::fatal("AIBinder_Class_getDescriptor",
                                      "getDescriptor requires non-null clazz");
    }
    return clazz->descriptor.c_str();
}

AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    // User code, so it runs before the lock is taken.
    void* userData = clazz->onCreate(args);
    auto& w = host::binder::world();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto* binder = new AIBinder;
    binder->owner = host::binder::current()->shared_from_this();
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
    // A local handle reports true whatever has become of its process.
    if (binder->local) return true;
    // Known dead only once told, or once a call to it failed.
    return binder->holdsNode && !binder->deathReceived && !binder->transactionDied;
}

binder_status_t AIBinder_ping(AIBinder* binder) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    if (binder->local) return STATUS_OK;
    std::unique_ptr<AParcel> reply;
    return host::binder::transactRemote(binder, host::binder::Transaction::Kind::kPing, 0,
                                        std::make_unique<AParcel>(), 0, &reply);
}

// The caller must already hold a strong reference. From a weak handle, use AIBinder_Weak_promote,
// which checks released.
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
    host::binder::Garbage garbage;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (binder->strong <= 0) {
            host::binder::internal::fatal("AIBinder_decStrong",
                                          "decStrong() called on an object with no strong "
                                          "references left (released too many times)");
        }
        if (--binder->strong > 0) return;
        binder->released = true;
        if (binder->local) {
            binder->owner->locals.erase(binder);
            onDestroy = binder->clazz->onDestroy;
            userData = binder->userData;
        } else {
            auto& proxies = binder->owner->proxies;
            auto it = proxies.find(binder->node);
            if (it != proxies.end() && it->second == binder) proxies.erase(it);
            // Links made through this proxy are never notified; their recipient still holds
            // them (until Android 15, which ends them here).
            host::binder::orphanLinksLocked(binder, &garbage);
            if (binder->holdsNode) {
                binder->holdsNode = false;
                host::binder::releaseNodeLocked(binder->node, &garbage, true);
            }
            binder->freeable = true;
            host::binder::freeIfUnusedLocked(binder);
        }
    }
    if (onDestroy != nullptr) {
        onDestroy(userData);
        std::lock_guard<std::mutex> lock(w.mutex);
        binder->freeable = true;
        host::binder::freeIfUnusedLocked(binder);
    }
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    if (binder == nullptr) return -1;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    // For a proxy this counts its own process's references, not those on the object.
    return binder->strong;
}

namespace {

// AIBinder::associateClass's lines, under the program's name.
void classRefused(const AIBinder_Class* clazz, const AIBinder_Class* current) {
    const std::string text =
            clazz->descriptor == current->descriptor
                    ? "associateClass: Class descriptors '" + current->descriptor +
                              "' match during associateClass, but they are different class "
                              "objects (" +
                              host::binder::internal::streamedPointer(clazz) + " vs " +
                              host::binder::internal::streamedPointer(current) +
                              "). Class descriptor collision?"
                    : "associateClass: Class cannot be associated on object which already has a "
                      "class. Trying to associate to '" +
                              clazz->descriptor + "' but already set to '" + current->descriptor +
                              "'.";
    host::binder::internal::platformLog(ANDROID_LOG_ERROR, nullptr, text);
}

void descriptorRefused(const AIBinder_Class* clazz, const std::string& seen, bool alive) {
    const std::string shown = host::binder::internal::printable(seen);
    host::binder::internal::platformLog(
            ANDROID_LOG_ERROR, nullptr,
            alive ? "associateClass: Expecting binder to have class '" + clazz->descriptor +
                            "' but descriptor is actually '" + shown + "'."
                  : "associateClass: Cannot associate class '" + clazz->descriptor +
                            "' to dead binder with cached descriptor '" + shown + "'.");
}

}  // namespace

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    if (binder == nullptr || clazz == nullptr) return false;
    auto& w = host::binder::world();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (binder->local) {
        // Another class object is refused even with the same descriptor.
        if (binder->clazz != clazz) {
            const AIBinder_Class* current = binder->clazz;
            lock.unlock();
            classRefused(clazz, current);
            return false;
        }
    } else {
        if (!binder->interfaceKnown) {
            lock.unlock();
            // The first check of a proxy asks the remote object, as binder does.
            std::unique_ptr<AParcel> reply;
            binder_status_t status = host::binder::transactRemote(
                    binder, host::binder::Transaction::Kind::kInterface, 0,
                    std::make_unique<AParcel>(), 0, &reply);
            std::string descriptor;
            if (status == STATUS_OK) {
                reply->position = 0;
                status = AParcel_readString(reply.get(), &descriptor,
                                            [](void* data, int32_t length, char** buffer) {
                                                auto* text = static_cast<std::string*>(data);
                                                if (length < 1) return false;
                                                text->resize(static_cast<size_t>(length));
                                                *buffer = &(*text)[0];
                                                return true;
                                            });
                descriptor.resize(strlen(descriptor.c_str()));
            }
            reply.reset();
            lock.lock();
            // A failed check caches nothing: the next one asks again.
            if (status == STATUS_OK) {
                binder->interfaceKnown = true;
                binder->remoteDescriptor = descriptor;
            }
        }
        const std::string seen = binder->interfaceKnown ? binder->remoteDescriptor : "";
        if (seen != clazz->descriptor) {
            const bool alive =
                    binder->holdsNode && !binder->deathReceived && !binder->transactionDied;
            lock.unlock();
            descriptorRefused(clazz, seen, alive);
            return false;
        }
        // A proxy keeps the first class it was given.
        if (binder->clazz == nullptr) binder->clazz = clazz;
    }
    std::vector<std::function<void()>> hooks;
    for (const std::string& instance : binder->lookedUpAs) {
        auto it = w.checkHooks.find(instance);
        if (it == w.checkHooks.end()) continue;
        hooks.push_back(std::move(it->second));
        w.checkHooks.erase(it);
    }
    binder->lookedUpAs.clear();
    lock.unlock();
    for (auto& hook : hooks) hook();
    return true;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    return binder->clazz;
}

void* AIBinder_getUserData(AIBinder* binder) {
    // User data is a pointer of the owning process, so a proxy has none to give.
    if (binder == nullptr || !binder->local) return nullptr;
    return binder->userData;
}

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    // Counts on this handle, not on the object behind it; a proxy kept this way keeps the object's
    // memory in turn.
    ++binder->weak;
    return new AIBinder_Weak{binder};
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(host::binder::world().mutex);
        host::binder::decWeakLocked(weakBinder->binder);
    }
    delete weakBinder;
}

AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(host::binder::world().mutex);
    AIBinder* binder = weakBinder->binder;
    // A released proxy stays dead even if its object lives on and the process has since been given
    // a new proxy for it.
    if (binder->released) return nullptr;
    ++binder->strong;
    return binder;
}
