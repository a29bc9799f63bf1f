// The camera always-on wrapper: one remote IDRUVOService call per operation, folded into one
// result code.
#pragma once

#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AidlHalConnection.h"
#include "IDruvoHalWrapper.h"
#include "LogTags.h"

struct DruvoConnectionTraits {
    static constexpr const char* kTag = kDruvoLogTag;
    static constexpr char kNotDeclaredLine[] = "druvo aidl getService failed !";
    static constexpr char kLinkLine[] = "link to druvo aidl service %d";
    static constexpr char kDiedLine[] = "druvo Service [%p] died !";
    // This service boots slowly: 30 s of look-ups, not 10.
    static constexpr int kLookups = 60;
};

// Exported with the class; instantiated once, in AidlDruvoHalWrapper.cpp.
extern template class VOK_API vok::AidlHalConnection<
        IDruvoHalWrapper, aidl::vendor::zantu::hardware::camera::druvo::IDRUVOService,
        DruvoConnectionTraits>;

class VOK_API AidlDruvoHalWrapper
    : public vok::AidlHalConnection<IDruvoHalWrapper,
                                    aidl::vendor::zantu::hardware::camera::druvo::IDRUVOService,
                                    DruvoConnectionTraits> {
  public:
    AidlDruvoHalWrapper();
    ~AidlDruvoHalWrapper() override;

    // Called with the client's lock held, only once Connect has succeeded.
    void GetCapabilities(std::vector<int32_t>& out) override;
    int32_t RegisterClient(DruvoClientCallback callback, uint32_t clientType,
                           uint64_t* handle) override;
    int32_t SendCommonData(int32_t firstValue, int32_t secondValue) override;
    int32_t UnregisterClient(uint64_t handle) override;
    bool IsServiceAlive() override;
};
