// The AO wrapper: one remote IAOService call per operation, folded into one result code.
#pragma once

#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>

#include <cstdint>
#include <string>

#include "AidlHalConnection.h"
#include "IAoHalWrapper.h"
#include "LogTags.h"

struct AoConnectionTraits {
    static constexpr const char* kTag = kAoLogTag;
    static constexpr char kNotDeclaredLine[] = "ao aidl getService failed !";
    static constexpr char kLinkLine[] = "link to ao aidl service %d";
    static constexpr char kDiedLine[] = "ao Service [%p] died !";
    static constexpr int kLookups = 20;
};

// Exported with the class; instantiated once, in AidlAoHalWrapper.cpp.
extern template class VOK_API vok::AidlHalConnection<
        IAoHalWrapper, aidl::vendor::zantu::hardware::aoservice::IAOService, AoConnectionTraits>;

class VOK_API AidlAoHalWrapper
    : public vok::AidlHalConnection<IAoHalWrapper,
                                    aidl::vendor::zantu::hardware::aoservice::IAOService,
                                    AoConnectionTraits> {
  public:
    AidlAoHalWrapper();
    ~AidlAoHalWrapper() override;

    // Called with the client's lock held, only once Connect has succeeded.
    int32_t Init(std::string initParam) override;
    int32_t RegisterListener(AoListenerCallback callback, uint32_t pipelineId, uint32_t listenerId,
                             int32_t listenerParam) override;
    int32_t UnregisterListener(uint32_t pipelineId, uint32_t listenerId) override;
    int32_t RegisterPipelineWithParams(int32_t pipelineId, std::string parameter) override;
    int32_t RunCommandWithParams(std::string command, std::string params) override;
    bool IsServiceAlive() override;
};
