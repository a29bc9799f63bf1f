// Entry points of libVokAoClient.so.
//
// The interface: the fourteen functions declared below, their three callable types and the
// result code constants. The library also exports its wrapper and listener classes
// (AidlAoHalWrapper, AidlAoClientListener, IAoHalWrapper, vok::AidlHalConnection and the like)
// for its own tests; they are not a supported interface and may change in any release.
//
// Language: the entry points have C linkage (plain symbol names) but take C++ standard library
// types (std::function, std::string, std::vector). Call them from C++ built against the same C++
// runtime as the library, on a device the platform's shared libc++ that vendor modules use by
// default; they cannot be called from C.
//
// Threading: every entry point blocks until the service has answered, and the entry points of
// one service run one at a time. The library starts no threads of its own: the callables you
// register, the death notifications and the recoveries they start run on binder threads of your
// process, which must therefore run a binder thread pool. Give it 4 threads, in main() before the
// first call:
//     ABinderProcess_setThreadPoolMaxThreadCount(3);  // the threads binder adds on demand
//     ABinderProcess_startThreadPool();               // starts the first one
// A recovery holds its thread while it looks the service up again (up to about 10 s after an AO
// or motion death, 30 s after a camera always-on one), so the three watched services may hold
// three at once; the fourth carries the callbacks meanwhile. Without a pool the entry points
// still answer, but callbacks the services send later never arrive and a dead service is never
// reconnected.
//
// A callable may run at the same time as any entry point and, when the service calls back from
// several threads, at the same time as itself. A service may also call a callable back during a
// call, before it answers one of the library's calls to it (yours, or one the library makes on
// its own to re-register after a restart); binder then runs the callable on the thread that made
// that call, which holds the library's lock for the service. An entry point of the same service
// called from there is refused at once with -35 (-EDEADLK) and an ERROR line naming it, instead
// of waiting for ever on its own lock; entry points of the other services may be called.
// Delivered at any other time, a callable may call any entry point.
//
// Order: no entry point has to come first, VokAoInit included; each connects to its service on
// first use, and the four services are independent of each other. What a call needs is said with
// it: VokDruvoRegisterClient a client type the service reports, which the library asks for as it
// connects (VokDruvoGetCapabilities need not come first), VokDruvoUnregisterClient a registered
// type; the others need nothing before them. A service may expect an order of its own (its init
// before its pipelines, for example); the library adds none.
//
// Strings and callables are taken by value. The library keeps copies of registered callables
// and registers them again on its own after the service has died and come back.
//
// Callable lifetime: each registration hands the service a listener object holding its own copy
// of the callable, besides the copy the library records. Unregistering (VokAoUnregisterListener,
// VokDruvoUnregisterClient) or replacing (VokAoRegisterListener again for the pipeline,
// VokMotionRegisterCallback) drops the library's record, but the callable can still run after
// that call has returned: a callback the service sent before may be running or waiting for a
// binder thread, and a service that keeps the old listener may call it again. The listener and
// its copy go when the service lets go of it or dies, on whichever thread drops the last
// reference, usually a binder thread. So there is no moment from which the library guarantees
// that a callable is not called any more: let a callable own what it uses (capture it by value
// or by std::shared_ptr), or keep what it uses alive for the life of the process. Never capture
// a pointer or reference to something you free after unregistering.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define VOK_API __attribute__((visibility("default")))

// Result codes the library sets itself, and the binder failures callers test for most. Constants
// only: they add no symbol to the library. Which entry points give which is said per service.
inline constexpr int32_t kVokOk = 0;
// AO: the service is not reachable.
inline constexpr int32_t kVokAoUnreachable = -13;
// Camera always-on: the service is not reachable, or the library refused the call.
inline constexpr int32_t kVokDruvoRefused = -13;
// Motion: the service is not reachable; the motion type is outside 0 to 63.
inline constexpr int32_t kVokMotionUnreachable = -16;
inline constexpr int32_t kVokMotionTypeOutOfRange = -14;
// Face: the service is not reachable; data is null while length is not 0.
inline constexpr int32_t kVokFaceUnreachable = -13;
inline constexpr int32_t kVokFaceInvalidBuffer = -22;
// Any service: called from inside a call of the same service on the same thread (-EDEADLK).
inline constexpr int32_t kVokReentered = -35;
// Any service, from binder: the service died before or during the call (STATUS_DEAD_OBJECT).
inline constexpr int32_t kVokDeadObject = -32;
// Any service, from binder: a service-specific error whose own code is 0 (EX_SERVICE_SPECIFIC).
inline constexpr int32_t kVokServiceSpecificZero = -8;

// Always-on (AO) service.
//
// Result codes of the AO entry points:
//   0     success (kVokOk).
//   -13   kVokAoUnreachable: the AO service is not reachable: it is not declared on the device, or
//         it was not registered within 20 look-ups half a second apart (the call then takes
//         about 10 s).
//   -35   kVokReentered: called from an AO callable that binder runs inside one of the library's AO
//         calls (see Threading above); nothing is done.
//   other the service's own non-zero answer, passed through unchanged; or, when the call failed in
//         binder, the service-specific error of an EX_SERVICE_SPECIFIC status (-8 if that error is
//         0, kVokServiceSpecificZero), the transaction status of a failed transaction (-32,
//         kVokDeadObject, when the service has died), or the exception code of any other exception
//         (for example -5, EX_ILLEGAL_STATE). A failed call never changes what the library records.
// A connection is made on first use and kept; the calls of one service wait for each other,
// also while a connection waits for the service.
//
// When the AO service dies the library reconnects on its own, sends init with "3" (not the
// string you passed to VokAoInit) and registers every recorded pipeline string and listener
// again, in ascending unsigned pipeline order. Entry points called meanwhile wait for it. If the
// service is not back within the look-ups, the records are kept and registered again as soon as
// the service comes back: by the first later call that reaches it or, in a process that only
// listens and never calls again, on a binder thread as soon as the service is registered.

// Pipeline results and service errors of one registered listener. On a result: errcode 0 and
// the result's value and data. On a service error: the service's error code, 0 and "".
using AoListenerCallback =
        std::function<void(int32_t errcode, uint32_t resultValue, std::string resultData)>;

extern "C" {

// Sends initParam to the service's init.
VOK_API int32_t VokAoInit(std::string initParam);

// Registers callback as listener listenerId of pipelineId. On success the library records the
// callable and the two values for the pipeline, replacing an earlier listener record of it. An
// empty callable is registered all the same; its results go nowhere.
VOK_API int32_t VokAoRegisterListener(AoListenerCallback callback, uint32_t pipelineId,
                                      uint32_t listenerId, int32_t listenerParam);

// Unregisters the listener. On success the library forgets everything it recorded for
// pipelineId, its parameter string included, whichever listenerId was recorded.
VOK_API int32_t VokAoUnregisterListener(uint32_t pipelineId, uint32_t listenerId);

// Registers the pipeline with its parameter string. On success the library records the string
// for the pipeline.
//
// The pipeline id is signed here and unsigned in the listener calls for historical reasons only:
// the service takes every id as a 32-bit int, and the library passes the same 32 bits through
// both. Pipeline 0x80000001 of VokAoRegisterListener is static_cast<int32_t>(0x80000001) here,
// and its records are kept and replayed under the unsigned value.
VOK_API int32_t VokAoRegisterPipelineWithParams(int32_t pipelineId, std::string parameter);

// Runs a command. Nothing is recorded.
VOK_API int32_t VokAoRunCommandWithParams(std::string command, std::string params);

}  // extern "C"

// Camera always-on (druvo) service.
//
// Result codes of the camera always-on entry points:
//   0     success.
//   -13   kVokDruvoRefused: the service is not reachable: it is not declared on the device, or it
//         was not registered within 60 look-ups half a second apart (the call then takes about
//         30 s); or the library refused the call without asking the service: the client type is
//         not among the service's capabilities, it is already registered, or (for unregistering)
//         it is not registered.
//   -35   kVokReentered: called from inside a call of this client on the same thread (see Threading
//         above).
//   other the service's own non-zero answer, or a failure in binder, as for the AO entry points.
// A connection is made on first use and kept; each connection asks the service once for its
// capabilities and adds them to what the library knows.
//
// When the service dies the library reconnects on its own and registers every recorded client
// type again, in ascending unsigned order, with the callable you gave. The service hands out new
// handles then, which the library uses from then on; you never see handles. Entry points called
// meanwhile wait for it. If the service is not back within the look-ups, the records are kept and
// registered again as soon as the service comes back: by the first later call that reaches it or,
// in a process that only listens, on a binder thread as soon as the service is registered.

// One event of a registered client type: the service's event code and its two value lists.
using DruvoClientCallback = std::function<void(int32_t eventCode, std::vector<int32_t> intValues,
                                               std::vector<int64_t> longValues)>;

extern "C" {

// Replaces the content of out with every client type the service has reported since the library
// was loaded, in the order received, repeats included. When the service is not reachable, or on
// -35, out is left untouched; there is no result code.
VOK_API void VokDruvoGetCapabilities(std::vector<int32_t>& out);

// Registers callback for clientType. The type must be among the capabilities and not yet
// registered. On success the library records the callable for the type. An empty callable is
// registered all the same; its events go nowhere.
VOK_API int32_t VokDruvoRegisterClient(DruvoClientCallback callback, uint32_t clientType);

// Ends the registration of clientType. On success the library forgets it; on a refusal by the
// service it stays registered and you may try again.
VOK_API int32_t VokDruvoUnregisterClient(uint32_t clientType);

// Sends two values to the service; needs no registration. Writes no log line of its own.
VOK_API int32_t VokSendCommonData(int32_t firstValue, int32_t secondValue);

}  // extern "C"

// Motion service.
//
// Result codes of the motion entry points:
//   0     success.
//   -16   kVokMotionUnreachable: the motion service is not reachable: it is not declared on the
//         device, or it was not registered within 20 look-ups half a second apart (the call then
//         takes about 10 s). Nothing is recorded or changed. This is checked first, so an
//         out-of-range motion type also gives -16 while the service cannot be reached.
//   -14   kVokMotionTypeOutOfRange: the motion type is outside 0 to 63; nothing is sent or
//         recorded.
//   -35   kVokReentered: called from a motion callable that binder runs inside one of the library's
//         motion calls (see Threading above); nothing is done.
//   other the service's answer or the binder failure, as for the AO entry points.
// A connection is made on first use and kept; the calls wait for each other, also while a
// connection waits for the service.
//
// Unlike the AO client, the motion client records a call whatever the service answers, once it
// has a connection: the last registered callable (an empty one included) and the set of started
// motion types (set by a start, cleared by a stop). When the motion service dies the library
// reconnects on its own, registers the recorded callable again unless it is empty, then starts
// every recorded motion type again in ascending order, once each. Information sent with
// VokMotionSendInfo is not sent again. If the service is not back within the look-ups, the
// records are kept and restored the same way as soon as the service comes back: by the first
// later call that reaches it, before that call's own work, or, in a process that only listens,
// on a binder thread as soon as the service is registered.

// One motion event: its type and data, as the service sent them.
using MotionEventCallback =
        std::function<void(int32_t motionType, std::vector<int32_t> motionData)>;

extern "C" {

// Registers callback for motion events, replacing the one registered before. An empty callable
// is registered all the same; events then go nowhere.
VOK_API int32_t VokMotionRegisterCallback(MotionEventCallback callback);

// Starts recognition of motion type recoMotion (0 to 63). Starting a type twice calls the
// service twice; it is restarted once after a restart of the service.
VOK_API int32_t VokMotionStartMotionReco(int32_t recoMotion);

// Stops recognition of motion type recoMotion (0 to 63); it is no longer restarted.
VOK_API int32_t VokMotionStopMotionReco(int32_t recoMotion);

// Sends info for motion type recoMotion (0 to 63). Nothing is recorded.
VOK_API int32_t VokMotionSendInfo(int32_t recoMotion, const std::vector<int32_t>& info);

}  // extern "C"

// Face-recognition service.
//
// The face channel keeps no connection: every command looks the service up once, without
// waiting or retrying, sends the command and lets the connection go. Commands are sent one at
// a time. Result codes:
//   0     success.
//   -13   kVokFaceUnreachable: the face service is not declared, or not running at that moment.
//   -22   kVokFaceInvalidBuffer: data is null while length is not 0; nothing is sent.
//   -35   kVokReentered: called from a callable that binder runs inside a command of this thread
//         (see Threading above); nothing is done.
//   other the service's answer or the binder failure, as for the AO entry points.

extern "C" {

// Sends command with the length bytes at data, which are read during the call only. data may
// be null when length is 0: an empty byte array is sent.
VOK_API int32_t VokFaceIdSendCommand(int32_t command, const uint8_t* data, uint32_t length);

}  // extern "C"
