// The motion wrapper: one remote IMotion call per operation, folded into one result code.
#pragma once

#include <aidl/vendor/zantu/hardware/motion/IMotion.h>

#include <cstdint>
#include <vector>

#include "AidlHalConnection.h"
#include "IMotionHalWrapper.h"
#include "LogTags.h"

struct MotionConnectionTraits {
    static constexpr const char* kTag = kMotionLogTag;
    static constexpr char kNotDeclaredLine[] = "motion aidl getService failed !";
    static constexpr char kLinkLine[] = "link to motion aidl service %d";
    static constexpr char kDiedLine[] = "motion Service [%p] died !";
    static constexpr int kLookups = 20;
};

// Exported with the class; instantiated once, in AidlMotionHalWrapper.cpp.
extern template class VOK_API vok::AidlHalConnection<
        IMotionHalWrapper, aidl::vendor::zantu::hardware::motion::IMotion, MotionConnectionTraits>;

class VOK_API AidlMotionHalWrapper
    : public vok::AidlHalConnection<IMotionHalWrapper,
                                    aidl::vendor::zantu::hardware::motion::IMotion,
                                    MotionConnectionTraits> {
  public:
    AidlMotionHalWrapper();
    ~AidlMotionHalWrapper() override;

    // Called with the client's lock held, only once Connect has succeeded. None of them checks
    // its arguments: the range of motion types is the client's business.
    int32_t RegisterCallback(MotionEventCallback callback) override;
    int32_t StartMotionReco(int32_t recoMotion) override;
    int32_t StopMotionReco(int32_t recoMotion) override;
    int32_t SendInfoToMotion(int32_t recoMotion, const std::vector<int32_t>& info) override;
};
