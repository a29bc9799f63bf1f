// Private structures of the simulated binder world, shared by the layer's sources.
//
// One lock (World::mutex) guards everything below. User code (onTransact, class destructors,
// death callbacks, posted functions) always runs without it, and so does the destruction of
// anything that may hold user code (Work, parcels).
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>
#include <host/binder_control.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// As libbinder's Status: the exception as it was made or read (getters prune it), and one error
// code, the service-specific error or the transaction status.
struct AStatus {
    int32_t exception = EX_NONE;
    int32_t errorCode = 0;
    std::string message;
};

struct AParcel {
    std::vector<uint8_t> data;
    mutable size_t position = 0;
    // Binder objects by data offset; the parcel holds a strong reference on each.
    std::map<size_t, AIBinder*> objects;
    // The binder AIBinder_prepareTransaction made it for; AIBinder_transact refuses any other.
    const AIBinder* binder = nullptr;

    AParcel() = default;
    AParcel(const AParcel&) = delete;
    AParcel& operator=(const AParcel&) = delete;
    ~AParcel();
};

struct AIBinder_Class {
    std::string descriptor;
    AIBinder_Class_onCreate onCreate;
    AIBinder_Class_onDestroy onDestroy;
    AIBinder_Class_onTransact onTransact;
};

struct AIBinder {
    std::shared_ptr<host::binder::Process> owner;  // the process this handle lives in
    const AIBinder_Class* clazz = nullptr;
    int strong = 0;
    // Keeps the memory, not the object: weak handles, notifications on their way and, on a local
    // object, every proxy of it.
    int weak = 0;
    bool released = false;  // strong count reached zero; never revived
    bool freeable = false;  // nothing of it runs any more once the counts are zero
    bool local = true;
    // Local objects.
    uint64_t serial = 0;  // never reused
    void* userData = nullptr;
    bool asyncBusy = false;  // oneway transactions to it run one at a time, in order
    // Proxies.
    AIBinder* node = nullptr;     // the object; a weak reference for as long as the proxy exists
    bool holdsNode = false;       // and a strong one until the proxy or its process goes
    bool interfaceKnown = false;  // the remote descriptor was asked for once
    int handle = 0;               // the driver's reference number, while the proxy exists
    std::string remoteDescriptor;
    bool deathQueued = false;             // a death notification for it is on its way
    bool deathReceived = false;           // this process was told that node died
    bool transactionDied = false;         // a transaction to it failed with STATUS_DEAD_OBJECT
    std::vector<std::string> lookedUpAs;  // instances with a pending interface-check hook
};

struct AIBinder_Weak {
    AIBinder* binder;
};

// Shared by its owner's handle and every link, so that it may be deleted from inside its own
// notification.
struct AIBinder_DeathRecipient {
    AIBinder_DeathRecipient_onBinderDied onDied = nullptr;
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked = nullptr;
    int number = 0;
    bool deleted = false;
    // The device's lock of the recipient: held through linkToDeath and unlinkToDeath, and so
    // around an onUnlinked either of them runs. Never taken with the world lock held.
    std::mutex callMutex;
    std::atomic<std::thread::id> callHolder{};
};

namespace host::binder {

class Process;

// One successful AIBinder_linkToDeath. Its callbacks are copied at link time, as a device does.
struct DeathLink {
    // kOrphaned: its proxy is gone, so it is never notified; a device keeps it until its
    // recipient is deleted, and only then runs onUnlinked.
    enum class State { kLinked, kNotifying, kOrphaned, kDone };
    AIBinder* proxy;  // null once orphaned
    std::shared_ptr<Process> owner;
    std::shared_ptr<AIBinder_DeathRecipient> recipient;
    void* cookie;
    AIBinder_DeathRecipient_onBinderDied onDied;
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked;
    State state = State::kLinked;
    // Unlinked, or its recipient deleted, while being notified: onUnlinked follows the delivery.
    bool released = false;
    // Notified, but its proxy went during the call and nobody unlinked it, so it could not
    // remove itself: the next successful link on its recipient, or the recipient's deletion,
    // ends it.
    bool notified = false;
};
using LinkPtr = std::shared_ptr<DeathLink>;

// An onUnlinked to run once the world lock is let go.
struct UnlinkedCall {
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked;
    void* cookie;
    void run() const {
        if (onUnlinked != nullptr) onUnlinked(cookie);
    }
};

struct ThreadState;

struct Transaction {
    enum class Kind { kUser, kInterface, kPing };
    Kind kind = Kind::kUser;
    AIBinder* node = nullptr;  // strong reference held while the transaction exists
    std::shared_ptr<Process> target;
    transaction_code_t code = 0;
    binder_flags_t flags = 0;
    pid_t callingPid = 0;
    std::unique_ptr<AParcel> in;
    size_t bufferBytes = 0;  // what the request takes of the target's binder buffer
    std::unique_ptr<AParcel> reply;
    bool done = false;
    binder_status_t status = STATUS_OK;
    // Two-way only: the waiting thread, and the transaction it was serving when it called (the
    // transaction stack that nested calls follow).
    std::shared_ptr<ThreadState> caller;
    std::shared_ptr<Transaction> parent;
};
using TxnPtr = std::shared_ptr<Transaction>;

// One unit of work for a binder thread. Exactly one member is set.
struct Work {
    TxnPtr transaction;
    AIBinder* died = nullptr;     // a proxy whose death to deliver; holds a weak count on it
    AIBinder* release = nullptr;  // a strong reference its owner drops on its own thread
    std::function<void()> fn;     // a posted function
};

// Every thread that takes part: binder threads, and any thread while it waits in a call.
struct ThreadState {
    std::shared_ptr<Process> process;
    std::condition_variable cv;  // a reply, or a nested transaction addressed to this thread
    std::deque<Work> nested;
    std::vector<TxnPtr> serving;  // innermost last
    int waiting = 0;              // two-way calls this thread waits in
};

class Process : public std::enable_shared_from_this<Process> {
  public:
    Process(std::string name, pid_t pid, bool host, uint32_t maxThreads)
        : name(std::move(name)), pid(pid), isHost(host), maxThreads(maxThreads) {}

    const std::string name;
    const pid_t pid;
    const bool isHost;
    // A service process (createProcess): every pool thread. The host process: the threads binder
    // may add to the one startThreadPool starts, as ABinderProcess_setThreadPoolMaxThreadCount
    // sets it; joined threads come on top.
    uint32_t maxThreads;
    bool alive = true;
    // startThreadPool ran (for a service process, from its creation): the pool grows on demand.
    bool poolStarted = false;
    uint32_t joined = 0;    // threads in joinThreadPool
    uint32_t threads = 0;   // pool threads that have not finished
    uint32_t idle = 0;      // pool threads waiting for work
    uint32_t starting = 0;  // pool threads started that have not yet looked for work
    std::deque<Work> queue;
    std::condition_variable cv;
    std::set<TxnPtr> active;                 // queued or running, to fail on death
    std::map<AIBinder*, AIBinder*> proxies;  // target object -> this process's proxy
    // Reference numbers of its proxies: the driver gives the lowest free one from 1 (0 is the
    // service manager's). Those below nextHandle not in use are in freeHandles.
    int nextHandle = 1;
    std::set<int> freeHandles;
    std::set<AIBinder*> locals;
    size_t bufferUsed = 0;       // bytes of incoming transactions not yet freed
    size_t asyncBufferUsed = 0;  // the oneway part of it
};

// What must be done or destroyed after the lock is let go.
struct Garbage {
    std::vector<AIBinder*> release;    // strong references to drop
    std::vector<TxnPtr> transactions;  // their parcels hold references
    std::vector<std::function<void()>> functions;
    std::vector<UnlinkedCall> unlinked;  // run before anything else is released
    std::vector<std::thread> threads;    // finished, to join

    Garbage() = default;
    Garbage(const Garbage&) = delete;
    Garbage& operator=(const Garbage&) = delete;
    // Must be destroyed without the lock.
    ~Garbage();
};

struct World {
    std::mutex mutex;
    std::condition_variable idle;
    size_t pendingWork = 0;
    std::vector<std::shared_ptr<Process>> processes;  // the living
    std::shared_ptr<Process> host;
    std::set<std::shared_ptr<Process>> dying;  // dead, with pool threads not yet finished
    std::map<std::thread::id, std::thread> threads;
    std::vector<std::thread::id> finished;
    std::list<LinkPtr> links;  // in the order they were made
    std::map<AIBinder_DeathRecipient*, std::shared_ptr<AIBinder_DeathRecipient>> recipients;
    bool deathsHeld = false;
    std::vector<std::pair<std::shared_ptr<Process>, Work>> heldDeaths;
    // While set, a started delivery waits before onBinderDied.
    bool holdStartedDeliveries = false;
    int heldDeliveries = 0;
    std::condition_variable deliveryChanged;
    std::map<std::string, std::function<void()>> checkHooks;
    int nextPid = 20000;
    int nextRecipient = 1;
    uint64_t nextSerial = 1;
    std::mutex traceMutex;
    TraceSink traceSink;
    std::atomic<bool> tracing{false};
};

// Binder buffer of a process: 1 MB less two pages; oneway calls get half of it.
constexpr size_t kBufferBytes = 1024 * 1024 - 2 * 4096;
constexpr size_t kAsyncBufferBytes = kBufferBytes / 2;
// BpBinder logs a request larger than this.
constexpr size_t kLargeTransactionBytes = 300 * 1024;

World& world();
std::shared_ptr<ThreadState> currentThread();
Process* current();
bool hostThread();

// ---- process.cpp, with the lock held unless said otherwise ----
// Queues work for process, growing its pool if no thread is free; false when it is dead.
bool enqueue(Process* process, Work work);
void finishWork(World& w);
// Disposes of work that will never run.
void discardLocked(Work work, Garbage* garbage);
// Runs work on the calling thread, without the lock.
void runWork(Work& work);
void killLocked(Process* process, Garbage* garbage, bool notify);
// Moves finished threads (other than the calling one) into garbage, to be joined.
void reapLocked(Garbage* garbage);

// ---- object.cpp ----
// A handle on binder's object for process, with a strong reference.
AIBinder* binderFor(AIBinder* binder, Process* process);
AIBinder* nodeOf(AIBinder* binder);
const AIBinder* nodeOf(const AIBinder* binder);
void decWeakLocked(AIBinder* binder);
// Frees binder once its counts are zero and nothing of it runs any more.
void freeIfUnusedLocked(AIBinder* binder);
// A strong reference on a node is dropped: with async, on a thread of its owner while it lives.
void releaseNodeLocked(AIBinder* node, Garbage* garbage, bool async);

// ---- transaction.cpp ----
std::unique_ptr<AParcel> translate(const AParcel& source, Process* process);
void runTransaction(const TxnPtr& txn);
// A two-way or oneway transaction on a proxy; the reply (two-way, on success) in *reply.
binder_status_t transactRemote(AIBinder* proxy, Transaction::Kind kind, transaction_code_t code,
                               std::unique_ptr<AParcel> request, binder_flags_t flags,
                               std::unique_ptr<AParcel>* reply);

// ---- death.cpp ----
void pruneLinks(World& w);
// The links owned by process end without a word: it has died, or the world is being reset.
void dropLinksOfLocked(const Process* process, Garbage* garbage, bool tellOwner);
// A proxy's last reference went: its links are never notified. From Android 15 on they end
// there, their onUnlinked in garbage.
void orphanLinksLocked(const AIBinder* proxy, Garbage* garbage);
void queueDeathLocked(AIBinder* proxy);
void deliverDeath(AIBinder* proxy);
bool hasLinksLocked(const AIBinder* proxy);

namespace internal {

// Ends the process as a device does when call breaks rule, with a message on standard error.
[[noreturn]] void fatal(const char* call, const char* rule);

// ---- platform_log.cpp; never with the lock held ----
// The Android release whose platform the layer follows: VOK_HOST_PLATFORM, 34 (the default), 35
// or 36.
int platformLevel();
// A line libbase's LOG() writes: a null tag is liblog's default, the program's name (a service
// process's own name).
void platformLog(int priority, const char* tag, const std::string& text);
// A line ALOG*() writes under tag, cut as __android_log_print cuts it.
void platformPrint(int priority, const char* tag, const std::string& text);
// A line of libbinder_ndk's own, without a tag: LOG() up to Android 14, ALOG*() from 15.
void ndkLog(int priority, const std::string& text);
// As bionic prints %p and libc++ streams a pointer: 0x followed by hex digits, 0x0 for null.
std::string streamedPointer(const void* p);
// libbinder_ndk's SanitizeString: every byte that is not printable becomes '?'.
std::string printable(const std::string& text);
// ---- status.cpp ----
// libutils' statusToString: the name, or the number and its errno text.
std::string statusName(int32_t status);
// libbinder's Status::toString8.
std::string describeStatus(int32_t exception, int32_t errorCode, const std::string& message);

// Describes a binder for the trace: the interface descriptor or "null".
std::string describe(const AIBinder* binder);
// A C string literal of s.
std::string quote(const std::string& s);

}  // namespace internal

}  // namespace host::binder
