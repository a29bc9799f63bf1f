// The motion client's view of the motion service. Every int32 result is a result code.
#pragma once

#include <VokClient.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HalDiedCallback.h"

class VOK_API IMotionHalWrapper {
  public:
    virtual ~IMotionHalWrapper();
    virtual bool RetryConnect(std::string instance) = 0;
    virtual bool Connect(vok::HalDiedCallback diedCallback) = 0;
    virtual int32_t RegisterCallback(MotionEventCallback callback) = 0;
    virtual int32_t StartMotionReco(int32_t recoMotion) = 0;
    virtual int32_t StopMotionReco(int32_t recoMotion) = 0;
    virtual int32_t SendInfoToMotion(int32_t recoMotion, const std::vector<int32_t>& info) = 0;
};
