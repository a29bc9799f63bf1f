// What vok-sim's device and service commands act on: the stand-in's simulated device
// (host_side.cpp) or the service processes of Android 14's own binder (real_side.cpp). The
// build links one of the two.
#pragma once

#include <host/services.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output.h"

namespace vok::sim {

using host::device::Answer;
using host::device::Service;

struct Settings {
    std::string script;
    Output::Format format = Output::Format::Brief;
    double timeScale = 1.0;
    bool trace = false;
    bool echo = false;
};

class DeviceSide {
  public:
    virtual ~DeviceSide() = default;

    // What only the stand-in can do.
    enum class Feature { Hold, Release, AtLink, Stale };
    // Why this device refuses feature; empty when it can do it.
    virtual std::string refusal(Feature feature) const = 0;

    // Each action is false when it did not apply or failed.
    virtual bool isRunning(Service service) const = 0;
    virtual bool start(Service service, int hiddenLookups) = 0;
    // Returns once the library has handled the death (with hold: once delivered by release()).
    virtual bool kill(Service service, bool hold) = 0;
    virtual bool killAtLink(Service service, bool hold) = 0;
    virtual bool killStale(Service service, int lookups) = 0;
    virtual bool restartStale(Service service, int lookups) = 0;
    virtual bool killOn(Service service, const std::string& operation, bool hold) = 0;
    virtual void release() = 0;
    virtual bool restart(Service service) = 0;
    virtual bool declare(Service service) = 0;
    virtual bool undeclare(Service service) = 0;
    virtual bool impostor(Service service) = 0;

    virtual bool setAnswer(Service service, const std::string& operation, Answer answer) = 0;
    virtual bool resetAnswer(Service service, const std::string& operation) = 0;
    virtual bool setNested(Service service, bool on) = 0;
    // How many listeners are called back.
    virtual int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) = 0;
    virtual int aoError(int32_t pipelineId, int32_t errcode) = 0;
    virtual bool setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) = 0;
    virtual bool setDruvoHandleStart(int64_t start) = 0;
    virtual int druvoEvent(int32_t clientType, int32_t eventCode,
                           const std::vector<int32_t>& intValues,
                           const std::vector<int64_t>& longValues) = 0;
    virtual int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) = 0;

    // A callable of the program ran: printed as "cb NAME ARGS". Any thread.
    virtual void recordCallable(const std::string& name, const std::string& args) = 0;
    // After each command: returns once everything the command caused has been printed.
    virtual void settle() = 0;
    // At the end of the run: nothing more is printed.
    virtual void finish() = 0;
};

// The platform's device, printing to out for the whole run; null, with the reason on standard
// error, when the settings ask for what it cannot do.
std::unique_ptr<DeviceSide> makeDeviceSide(const Settings& settings, Output& out);

}  // namespace vok::sim
