// Host-only control of the simulated binder world, for tests and tools. Never used by the library.
//
// The process that runs main() is the host process. Service processes are created here; each
// has its own binder threads, and every transaction, release or death notification addressed to
// a process runs on one of them (a call back into a thread waiting in a call runs on that
// thread). The host process handles incoming work only once ABinderProcess_startThreadPool() has
// been called; until then its work queues. host/binder/README.md lists what is not modelled.
#pragma once

#include <android/binder_ibinder.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host::binder {

class Process;
using ProcessHandle = std::shared_ptr<Process>;

ProcessHandle hostProcess();
// The simulated process whose code runs on the calling thread.
ProcessHandle currentProcess();

// A new service process; its pool starts with one binder thread and grows on demand to threads.
ProcessHandle createProcess(const std::string& name, uint32_t threads = 2);
const std::string& processName(const ProcessHandle& process);
pid_t processPid(const ProcessHandle& process);
bool isAlive(const ProcessHandle& process);

// The process dies: its objects become dead, every transaction to them (in flight too) fails
// with STATUS_DEAD_OBJECT, the references it held are released, its service registrations
// disappear and each proxy of its objects that has links is told once (or held, see below).
// Returns at once; waitUntilIdle() waits for the notifications to be handled. Its threads end
// once they have finished what they run, and are reclaimed.
void killProcess(const ProcessHandle& process);

// Runs fn on a binder thread of process and waits until it has ended, even if the process dies
// meanwhile. False if fn did not run: the process was dead or died before fn started.
bool runInProcess(const ProcessHandle& process, std::function<void()> fn);
// Queues fn for a binder thread of process; waitUntilIdle() covers it.
bool postToProcess(const ProcessHandle& process, std::function<void()> fn);

// Blocks until no process has queued or running work (no transaction, notification, release or
// posted function) and every thread of a dead process has ended. Must not be called from a
// binder thread.
void waitUntilIdle();

// While held, the death notifications of killed processes are kept back.
void setDeathNotificationsHeld(bool held);
// Queues every held notification for delivery (and stops holding).
void releaseDeathNotifications();
// While set, a delivery that has started, its link taken for notification, waits before it calls
// onBinderDied until the hold is lifted: the window in which a device's unlink (which then gives
// STATUS_DEAD_OBJECT) or the recipient's deletion returns and the notification still comes.
void holdStartedDeathDeliveries(bool hold);
// Blocks until a delivery waits in that window.
void waitForHeldDeathDelivery();

// The device manifest: names that AServiceManager_isDeclared() reports.
void declareInstance(const std::string& instance);
void undeclareInstance(const std::string& instance);
// The next n look-ups of instance find nothing, whether it is registered or not.
void hideFromLookups(const std::string& instance, int n);
// Runs hook once, right after the next look-up of instance that returns a binder, before the
// caller gets it back (the hook may kill the process behind it).
void onNextLookup(const std::string& instance, std::function<void()> hook);
// Runs hook once on the calling thread, right after the first interface check
// (AIBinder_associateClass) that succeeds on a proxy returned by a later look-up of instance,
// before associateClass returns (the hook may kill the process behind it).
void afterNextInterfaceCheck(const std::string& instance, std::function<void()> hook);
// The next n look-ups of instance answer with the binder registered now, whatever is registered
// or dies meanwhile: the window in which the service manager has not yet learned of a death.
void serveStaleLookups(const std::string& instance, int n);
// While refused, AServiceManager_registerForServiceNotifications for instance gives null, as the
// service manager answers a domain that SELinux does not let find it.
void refuseServiceNotifications(const std::string& instance, bool refuse);
// Undoes, for instance, whatever hideFromLookups, onNextLookup, afterNextInterfaceCheck,
// serveStaleLookups and refuseServiceNotifications set and has not yet been used up. Its
// declaration and its registration stay.
void clearLookupSettings(const std::string& instance);

// Trace of the binder calls made from the host process.
struct TraceCall {
    std::string name;
    std::string args;
    std::string result;
};
using TraceSink = std::function<void(const TraceCall&)>;
void setTraceSink(TraceSink sink);
// Emits a trace line if a sink is installed and the calling thread belongs to the host process.
void trace(const std::string& name, const std::string& args, const std::string& result);
// Whether a trace sink is set: call sites test it before they format a call's arguments.
bool tracing();

// The Android release whose platform behaviour the layer follows: the environment variable
// VOK_HOST_PLATFORM, 34 (the default), 35 or 36; any other value ends the process.
int platformLevel();

// A new binder world, for suites that load the library afresh for every test and unload it after
// (this tree's own, with a copy built without the shipped library's -z nodelete): kills every
// service process without telling anyone, joins their threads, and forgets the manifest, the
// registrations, hidden look-ups, hooks, held notifications and the host's death links. The
// host process and its pool stay.
//
// Not for a program that keeps the library loaded from test to test: its connections then lead
// to processes that are gone while it was never told of their death, so its next calls fail
// with STATUS_DEAD_OBJECT (-32) and nothing recovers. Such a program keeps one
// host::device::Device and calls Device::resetServices() between tests instead.
void reset();

// Identifies the object behind binder: the same for the object itself and for each of its proxies
// in any process, and never given to another object. 0 for null.
uint64_t objectId(const AIBinder* binder);

// Number of live local binder objects owned by process (for reference-count tests).
size_t liveLocalObjects(const ProcessHandle& process);

}  // namespace host::binder
