// Transactions: parcels translated into the receiver's view, and calls run on its threads.
#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "internal.h"

namespace host::binder {

// Copies a parcel into process's view, translating every binder object.
std::unique_ptr<AParcel> translate(const AParcel& source, Process* process) {
    auto copy = std::make_unique<AParcel>();
    copy->data = source.data;
    for (const auto& [offset, binder] : source.objects) {
        copy->objects[offset] = binderFor(binder, process);
    }
    return copy;
}

void runTransaction(const std::shared_ptr<Transaction>& txn) {
    AParcel reply;
    pid_t savedCaller = std::exchange(tlsCallingPid, txn->callingPid);
    txn->in->position = 0;
    binder_status_t status =
            txn->node->clazz->onTransact(txn->node, txn->code, txn->in.get(), &reply);
    tlsCallingPid = savedCaller;
    // The references the request carried go before the caller hears back, so that a caller
    // sees a callee that dropped an object it was sent really let go of it.
    txn->in.reset();
    World& w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* owner = txn->node->owner;
    owner->active.erase(txn);
    if (!txn->done) {
        txn->done = true;
        txn->status = status;
        if ((txn->flags & FLAG_ONEWAY) == 0) {
            txn->reply = std::make_unique<AParcel>();
            txn->reply->data = std::move(reply.data);
            txn->reply->objects = std::move(reply.objects);
            reply.objects.clear();
        }
        txn->cv.notify_all();
    }
    if (txn->flags & FLAG_ONEWAY) txn->node->asyncBusy = false;
}

}  // namespace host::binder

using host::binder::Process;

uid_t AIBinder_getCallingUid() {
    return getuid();
}

pid_t AIBinder_getCallingPid() {
    return host::binder::tlsCallingPid != 0 ? host::binder::tlsCallingPid
                                            : host::binder::current()->pid;
}

binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in) {
    if (binder == nullptr || in == nullptr) return STATUS_UNEXPECTED_NULL;
    if (AIBinder_getClass(binder) == nullptr) return STATUS_INVALID_OPERATION;
    *in = new AParcel;
    return STATUS_OK;
}

binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags) {
    if (in == nullptr) return STATUS_UNEXPECTED_NULL;
    std::unique_ptr<AParcel> request(std::exchange(*in, nullptr));
    if (binder == nullptr || out == nullptr || request == nullptr) return STATUS_UNEXPECTED_NULL;
    *out = nullptr;
    if (binder->local) {
        // Calls on an object of the own process are plain function calls.
        auto reply = std::make_unique<AParcel>();
        request->position = 0;
        binder_status_t status =
                binder->clazz->onTransact(binder, code, request.get(), reply.get());
        if ((flags & FLAG_ONEWAY) == 0) *out = reply.release();
        return status;
    }
    auto& w = host::binder::world();
    auto txn = std::make_shared<host::binder::Transaction>();
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* caller = host::binder::current();
    AIBinder* node = binder->node;
    Process* target = node->owner;
    if (!binder->holdsNode || !target->alive || !caller->alive) return STATUS_DEAD_OBJECT;
    txn->node = node;
    ++node->strong;
    txn->code = code;
    txn->flags = flags;
    txn->callingPid = caller->pid;
    txn->in = host::binder::translate(*request, target);
    target->active.insert(txn);
    host::binder::Work work;
    work.transaction = txn;
    host::binder::enqueue(target, work);
    if (flags & FLAG_ONEWAY) {
        lock.unlock();
        return STATUS_OK;
    }
    txn->cv.wait(lock, [&] { return txn->done; });
    binder_status_t status = txn->status;
    std::unique_ptr<AParcel> reply;
    if (txn->reply) reply = host::binder::translate(*txn->reply, caller);
    std::unique_ptr<AParcel> stale = std::move(txn->reply);
    lock.unlock();
    stale.reset();
    request.reset();
    if (status == STATUS_OK) *out = reply ? reply.release() : new AParcel;
    return status;
}
