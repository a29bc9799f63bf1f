// The camera always-on client's view of its service. Every int32 result is a result code.
#pragma once

#include <VokClient.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HalDiedCallback.h"

class VOK_API IDruvoHalWrapper {
  public:
    virtual ~IDruvoHalWrapper();
    virtual bool RetryConnect(std::string instance) = 0;
    virtual bool Connect(vok::HalDiedCallback diedCallback) = 0;
    // Appends the supported client types to out; a failed query leaves it as it was.
    virtual void GetCapabilities(std::vector<int32_t>& out) = 0;
    // Writes the service's handle through handle, on failure too.
    virtual int32_t RegisterClient(DruvoClientCallback callback, uint32_t clientType,
                                   uint64_t* handle) = 0;
    virtual int32_t SendCommonData(int32_t firstValue, int32_t secondValue) = 0;
    virtual int32_t UnregisterClient(uint64_t handle) = 0;
    // False once the connected service is known to be dead, for instance after a call to it
    // failed because it died. Only after Connect has succeeded.
    virtual bool IsServiceAlive() = 0;
};
