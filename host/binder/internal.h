// Private structures of the simulated binder world, shared by the layer's sources. One lock
// guards the whole world; user code (transactions, destructors, death callbacks) always runs
// without it.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>
#include <host/binder_control.h>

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

struct AStatus {
    binder_exception_t exception = EX_NONE;
    int32_t serviceSpecific = 0;
    binder_status_t status = STATUS_OK;
    std::string message;
};

struct AParcel {
    std::vector<uint8_t> data;
    mutable size_t position = 0;
    // Binder objects by data offset; the parcel holds a strong reference on each.
    std::map<size_t, AIBinder*> objects;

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
    host::binder::Process* owner = nullptr;  // the process this handle lives in
    const AIBinder_Class* clazz = nullptr;
    int strong = 0;
    int weak = 0;
    bool released = false;  // strong count reached zero; never revived
    bool freeable = false;  // nothing of it runs any more once the counts are zero
    // Local objects.
    bool local = true;
    uint64_t serial = 0;  // never reused
    void* userData = nullptr;
    // Proxies.
    AIBinder* node = nullptr;
    bool holdsNode = false;
    // Oneway transactions to a local object run one at a time, in order.
    bool asyncBusy = false;
};

struct AIBinder_Weak {
    AIBinder* binder;
};

// Shared by its owner's handle and every notification on its way, so that it may be deleted from
// inside its own notification.
struct AIBinder_DeathRecipient {
    AIBinder_DeathRecipient_onBinderDied onDied;
    int number = 0;
    bool deleted = false;
};

namespace host::binder {

struct DeathLink {
    enum class State { kLinked, kPending, kDone };
    AIBinder* proxy;
    std::shared_ptr<AIBinder_DeathRecipient> recipient;
    void* cookie;
    State state = State::kLinked;
};
using LinkPtr = std::shared_ptr<DeathLink>;

struct Transaction {
    AIBinder* node = nullptr;  // strong reference held while the transaction exists
    transaction_code_t code = 0;
    binder_flags_t flags = 0;
    pid_t callingPid = 0;
    std::unique_ptr<AParcel> in;
    std::unique_ptr<AParcel> reply;
    bool done = false;
    binder_status_t status = STATUS_OK;
    std::condition_variable cv;
};

struct Work {
    std::shared_ptr<Transaction> transaction;
    std::function<void()> fn;
};

class Process : public std::enable_shared_from_this<Process> {
  public:
    Process(std::string name, pid_t pid, bool host, uint32_t threads)
        : name(std::move(name)), pid(pid), isHost(host), maxThreads(threads) {}

    const std::string name;
    const pid_t pid;
    const bool isHost;
    uint32_t maxThreads;
    bool alive = true;
    bool poolStarted = false;
    std::deque<Work> queue;
    std::condition_variable cv;
    std::vector<std::thread> threads;
    std::set<std::shared_ptr<Transaction>> active;  // queued or running, to fail on death
    std::map<AIBinder*, AIBinder*> proxies;         // target object -> this process's proxy
    std::set<AIBinder*> locals;
};

struct World {
    std::mutex mutex;
    std::condition_variable idle;
    size_t pendingWork = 0;
    std::vector<std::shared_ptr<Process>> processes;
    std::shared_ptr<Process> host;
    std::list<LinkPtr> links;
    std::map<AIBinder_DeathRecipient*, std::shared_ptr<AIBinder_DeathRecipient>> recipients;
    bool deathsHeld = false;
    std::vector<std::pair<std::shared_ptr<Process>, Work>> heldDeaths;
    int nextPid = 20000;
    int nextRecipient = 1;
    uint64_t nextSerial = 1;
    std::mutex traceMutex;
    TraceSink traceSink;
};

extern thread_local Process* tlsProcess;
extern thread_local pid_t tlsCallingPid;

World& world();
Process* current();
bool hostThread();

// process.cpp, with the lock held: queues work for process; false when the process is dead.
bool enqueue(Process* process, Work work);
void finishWork(World& w);
void workerLoop(Process* process);
void startThreads(Process* process, uint32_t count);

// object.cpp, with the lock held.
void freeIfUnused(AIBinder* binder);
// Gives the caller a strong reference.
AIBinder* binderFor(AIBinder* binder, Process* process);

// transaction.cpp
// Copies a parcel into process's view, translating every binder object (with the lock held).
std::unique_ptr<AParcel> translate(const AParcel& source, Process* process);
void runTransaction(const std::shared_ptr<Transaction>& txn);

// death.cpp
void pruneLinks(World& w);
void deliverDeath(const LinkPtr& link);
std::string recipientText(const AIBinder_DeathRecipient* recipient);

namespace internal {

// Describes a binder for the trace: the interface descriptor or "null".
std::string describe(const AIBinder* binder);
// A C string literal of s.
std::string quote(const std::string& s);

}  // namespace internal

}  // namespace host::binder
