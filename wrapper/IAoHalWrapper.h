// The AO client's view of the always-on service. Every int32 result is a result code.
#pragma once

#include <VokClient.h>

#include <cstdint>
#include <string>

#include "HalDiedCallback.h"

class VOK_API IAoHalWrapper {
  public:
    virtual ~IAoHalWrapper();
    virtual bool RetryConnect(std::string instance) = 0;
    virtual bool Connect(vok::HalDiedCallback diedCallback) = 0;
    virtual int32_t Init(std::string initParam) = 0;
    virtual int32_t RegisterListener(AoListenerCallback callback, uint32_t pipelineId,
                                     uint32_t listenerId, int32_t listenerParam) = 0;
    virtual int32_t UnregisterListener(uint32_t pipelineId, uint32_t listenerId) = 0;
    virtual int32_t RegisterPipelineWithParams(int32_t pipelineId, std::string parameter) = 0;
    virtual int32_t RunCommandWithParams(std::string command, std::string params) = 0;
    // False once the connected service is known to be dead, for instance after a call to it
    // failed because it died. Only after Connect has succeeded.
    virtual bool IsServiceAlive() = 0;
};
