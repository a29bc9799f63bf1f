// Where a run's services live and how they die: the simulated device (host_site.cpp) or the
// service processes of Android 14's own binder (real_site.cpp). The callers, the checkpoints and
// the report are the same on both; only what this interface does differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clients.h"
#include "pacing.h"
#include "settings.h"

// What one fault works with: the client whose service it kills, and the run's dice and threads.
struct Strike {
    Client client;
    Dice& dice;
    Pacing& pacing;
    unsigned threads;

    host::device::Service service() const { return kClientInfo[client].service; }
};

class Site {
  public:
    virtual ~Site() = default;

    // The ways this site kills a service, numbered from 0. A fault may leave the service down,
    // for the callers to meet.
    virtual size_t faults() const = 0;
    virtual const char* faultName(size_t way) const = 0;
    virtual void strike(size_t way, const Strike& strike) = 0;
    // Undoes what a fault may have left standing (a trap aside): every service runs again.
    virtual void restore() = 0;
    virtual bool isRunning(host::device::Service service) const = 0;
    // Until the services and this process have handled everything that was started: deaths,
    // the recoveries and registrations they led to, callbacks sent.
    virtual void waitIdle() = 0;
    // Each thread of the run calls this first: it is none of the platform's threads.
    virtual void enterThread() {}

    // The services' side, as the simulated device offers it; the counts are of callbacks sent.
    virtual void setDruvoCapabilities(const std::vector<int32_t>& clientTypes) = 0;
    virtual int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) = 0;
    virtual int aoError(int32_t pipelineId, int32_t errcode) = 0;
    virtual int druvoEvent(int32_t clientType, int32_t eventCode,
                           const std::vector<int32_t>& intValues,
                           const std::vector<int64_t>& longValues) = 0;
    virtual int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) = 0;
    // What the running services hold.
    virtual size_t aoListeners(int32_t pipelineId) = 0;
    virtual size_t druvoClients(int32_t clientType) = 0;
    virtual size_t motionCallbacks() = 0;

    // Everything seen since the last clearCapture(), one line each, for a loss's timeline.
    virtual std::vector<std::string> timeline() = 0;
    virtual void clearCapture() = 0;
};

// The site of this build, with the services running and the process's binder threads started;
// its destruction ends the services.
std::unique_ptr<Site> makeSite(const Settings& settings);
