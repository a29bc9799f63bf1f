// Transactions: parcels translated into the receiver's view, the receiver's binder buffer, the
// transaction stack that sends a nested call back to the waiting thread, and built-in calls
// (interface descriptor, ping) that every object answers without user code.
#include <android/binder_ibinder.h>
#include <android/binder_ibinder_platform.h>
#include <android/binder_parcel.h>
#include <android/log.h>
#include <unistd.h>

#include <utility>

#include "internal.h"
#include "parcel_internal.h"

namespace host::binder {

namespace {

// Who called the transaction this thread runs. The driver gives no sender for a oneway call,
// so its pid is 0.
struct CallingIdentity {
    bool serving = false;
    pid_t pid = 0;
};
thread_local CallingIdentity tlsCalling;

// The flags AIBinder_transact accepts: FLAG_PRIVATE_VENDOR is binder_stability.h's, which the
// host does not provide.
constexpr binder_flags_t kFlagPrivateVendor = 0x10000000;
constexpr binder_flags_t kTransactFlags = kFlagPrivateVendor | FLAG_ONEWAY | FLAG_CLEAR_BUF;

// A user transaction reaches an object's class as on a device: the interface token first, its
// mismatch STATUS_BAD_TYPE without user code, then onTransact with the request positioned after
// the token, its result pruned.
binder_status_t deliverUserCall(AIBinder* object, transaction_code_t code, const AParcel* in,
                                AParcel* reply) {
    const AIBinder_Class* clazz = object->clazz;
    if (!enforceInterface(in, clazz->descriptor)) return STATUS_BAD_TYPE;
    return pruneStatus(clazz->onTransact(object, code, in, reply));
}

// What a parcel takes of a binder buffer: its data, 8-aligned, and an offset per object.
size_t bufferBytesOf(const AParcel& parcel) {
    return ((parcel.data.size() + 7) & ~static_cast<size_t>(7)) + 8 * parcel.objects.size();
}

// The thread that must run a two-way call into target: the one of target's threads that waits
// in the calling thread's transaction stack, if any.
std::shared_ptr<ThreadState> stackThreadFor(const ThreadState& self, const Process* target) {
    if (self.serving.empty()) return nullptr;
    for (const Transaction* t = self.serving.back().get(); t != nullptr; t = t->parent.get()) {
        if (t->caller && t->caller->process.get() == target) return t->caller;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<AParcel> translate(const AParcel& source, Process* process) {
    auto copy = std::make_unique<AParcel>();
    copy->data = source.data;
    for (const auto& [offset, binder] : source.objects) {
        copy->objects[offset] = binderFor(binder, process);
    }
    return copy;
}

void runTransaction(const TxnPtr& txn) {
    World& w = world();
    {
        // Failed by a death before it could run.
        std::lock_guard<std::mutex> lock(w.mutex);
        if (txn->done) return;
    }
    std::shared_ptr<ThreadState> thread = currentThread();
    ThreadState& self = *thread;
    AParcel reply;
    const bool oneway = (txn->flags & FLAG_ONEWAY) != 0;
    const CallingIdentity savedCaller =
            std::exchange(tlsCalling, CallingIdentity{true, oneway ? 0 : txn->callingPid});
    self.serving.push_back(txn);
    txn->in->position = 0;
    binder_status_t status = STATUS_OK;
    switch (txn->kind) {
        case Transaction::Kind::kUser:
            status = deliverUserCall(txn->node, txn->code, txn->in.get(), &reply);
            break;
        case Transaction::Kind::kInterface: {
            const std::string& descriptor = txn->node->clazz->descriptor;
            status = AParcel_writeString(&reply, descriptor.c_str(),
                                         static_cast<int32_t>(descriptor.size()));
            break;
        }
        case Transaction::Kind::kPing:
            break;
    }
    self.serving.pop_back();
    tlsCalling = savedCaller;
    // The references the request carried go before the caller hears back, so that a caller
    // sees a callee that dropped an object it was sent really let go of it.
    txn->in.reset();
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* target = txn->target.get();
    target->bufferUsed -= txn->bufferBytes;
    if (oneway) target->asyncBufferUsed -= txn->bufferBytes;
    target->active.erase(txn);
    if (!txn->done) {
        txn->done = true;
        txn->status = status;
        if (!oneway) {
            if (status == STATUS_OK && bufferBytesOf(reply) > kBufferBytes) {
                // The reply does not fit the caller's buffer.
                txn->status = STATUS_FAILED_TRANSACTION;
            } else {
                txn->reply = std::make_unique<AParcel>();
                txn->reply->data = std::move(reply.data);
                txn->reply->objects = std::move(reply.objects);
                reply.objects.clear();
            }
            txn->caller->cv.notify_all();
        }
    }
    if (oneway) txn->node->asyncBusy = false;
    lock.unlock();
}

binder_status_t transactRemote(AIBinder* proxy, Transaction::Kind kind, transaction_code_t code,
                               std::unique_ptr<AParcel> request, binder_flags_t flags,
                               std::unique_ptr<AParcel>* replyOut) {
    World& w = world();
    std::shared_ptr<ThreadState> self = currentThread();
    auto txn = std::make_shared<Transaction>();
    Garbage garbage;
    std::unique_lock<std::mutex> lock(w.mutex);
    Process* caller = current();
    if (!proxy->holdsNode || !caller->alive) return STATUS_DEAD_OBJECT;
    AIBinder* node = proxy->node;
    Process* target = node->owner.get();
    if (!target->alive) {
        proxy->transactionDied = true;
        return STATUS_DEAD_OBJECT;
    }
    bool oneway = (flags & FLAG_ONEWAY) != 0;
    size_t bytes = bufferBytesOf(*request);
    if (target->bufferUsed + bytes > kBufferBytes ||
        (oneway && target->asyncBufferUsed + bytes > kAsyncBufferBytes)) {
        return STATUS_FAILED_TRANSACTION;
    }
    target->bufferUsed += bytes;
    if (oneway) target->asyncBufferUsed += bytes;
    txn->kind = kind;
    txn->node = node;
    ++node->strong;
    txn->target = node->owner;
    txn->code = code;
    txn->flags = flags;
    txn->callingPid = caller->pid;
    txn->bufferBytes = bytes;
    txn->in = translate(*request, target);
    target->active.insert(txn);
    Work work;
    work.transaction = txn;
    if (oneway) {
        enqueue(target, std::move(work));
        lock.unlock();
        return STATUS_OK;
    }
    txn->caller = self;
    if (!self->serving.empty()) txn->parent = self->serving.back();
    if (auto waiting = stackThreadFor(*self, target)) {
        ++w.pendingWork;
        waiting->nested.push_back(std::move(work));
        waiting->cv.notify_all();
    } else {
        enqueue(target, std::move(work));
    }
    // While waiting, this thread serves the calls that come back to it.
    ++self->waiting;
    while (!txn->done) {
        if (self->nested.empty()) {
            self->cv.wait(lock);
            continue;
        }
        Work nested = std::move(self->nested.front());
        self->nested.pop_front();
        lock.unlock();
        runWork(nested);
        nested = Work();
        lock.lock();
        finishWork(w);
    }
    if (--self->waiting == 0 && !self->nested.empty()) {
        // Calls that came back to a wait that failed: any thread of the process takes them.
        Process* own = current();
        for (Work& left : self->nested) {
            if (own->alive) {
                own->queue.push_back(std::move(left));
            } else {
                discardLocked(std::move(left), &garbage);
                finishWork(w);
            }
        }
        self->nested.clear();
        own->cv.notify_all();
    }
    binder_status_t status = txn->status;
    if (status == STATUS_DEAD_OBJECT) proxy->transactionDied = true;
    std::unique_ptr<AParcel> reply;
    if (txn->reply) reply = translate(*txn->reply, caller);
    std::unique_ptr<AParcel> stale = std::move(txn->reply);
    txn->caller.reset();
    txn->parent.reset();
    lock.unlock();
    stale.reset();
    request.reset();
    if (status == STATUS_OK) *replyOut = reply ? std::move(reply) : std::make_unique<AParcel>();
    return status;
}

}  // namespace host::binder

uid_t AIBinder_getCallingUid() {
    return getuid();
}

pid_t AIBinder_getCallingPid() {
    const host::binder::CallingIdentity& calling = host::binder::tlsCalling;
    return calling.serving ? calling.pid : host::binder::current()->pid;
}

binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in) {
    if (binder == nullptr || in == nullptr) return STATUS_UNEXPECTED_NULL;
    const AIBinder_Class* clazz = AIBinder_getClass(binder);
    if (clazz == nullptr) return STATUS_INVALID_OPERATION;
    auto parcel = std::make_unique<AParcel>();
    parcel->binder = binder;
    // Its data starts with the interface token, which counts against the binder buffer.
    binder_status_t status = host::binder::writeInterfaceToken(parcel.get(), clazz->descriptor);
    if (status != STATUS_OK) {
        *in = nullptr;
        return host::binder::pruneStatus(status);
    }
    *in = parcel.release();
    return STATUS_OK;
}

binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags) {
    if (in == nullptr) return STATUS_UNEXPECTED_NULL;
    // From here the request is always deleted; *out is written only once the call is made.
    std::unique_ptr<AParcel> request(std::exchange(*in, nullptr));
    if (code < FIRST_CALL_TRANSACTION || code > LAST_CALL_TRANSACTION) {
        return STATUS_UNKNOWN_TRANSACTION;
    }
    if ((flags & ~host::binder::kTransactFlags) != 0) return STATUS_BAD_VALUE;
    if (binder == nullptr || out == nullptr || request == nullptr) return STATUS_UNEXPECTED_NULL;
    if (request->binder != binder) return STATUS_BAD_VALUE;
    std::unique_ptr<AParcel> reply;
    binder_status_t status = STATUS_OK;
    if (binder->local) {
        // Calls on an object of the own process are plain function calls; the reply comes back
        // rewound, as from the driver, and holds what onTransact wrote, oneway too.
        reply = std::make_unique<AParcel>();
        request->position = 0;
        status = host::binder::deliverUserCall(binder, code, request.get(), reply.get());
        reply->position = 0;
    } else {
        // BpBinder::transact warns of a large request after the call, once it was sent: not to
        // a proxy known to be dead.
        const size_t size = std::max(request->data.size(), request->position);
        bool alive = false;
        std::string descriptor;
        {
            std::lock_guard<std::mutex> lock(host::binder::world().mutex);
            alive = binder->holdsNode && !binder->deathReceived && !binder->transactionDied;
            if (binder->interfaceKnown) descriptor = binder->remoteDescriptor;
        }
        status = host::binder::transactRemote(binder, host::binder::Transaction::Kind::kUser, code,
                                              std::move(request), flags, &reply);
        if (alive && size > host::binder::kLargeTransactionBytes) {
            host::binder::internal::platformPrint(
                    ANDROID_LOG_WARN, "BpBinder",
                    "Large outgoing transaction of " + std::to_string(size) +
                            " bytes, interface descriptor " + descriptor + ", code " +
                            std::to_string(static_cast<int>(code)));
        }
    }
    status = host::binder::pruneStatus(status);
    if (status != STATUS_OK) {
        *out = nullptr;
        return status;
    }
    // A oneway call's reply is an empty parcel.
    *out = reply ? reply.release() : new AParcel;
    return STATUS_OK;
}
