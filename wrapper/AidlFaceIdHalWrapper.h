// The face wrapper: a short-lived connection for one command. Unlike the other wrappers it makes
// a single look-up, never waits and never watches the service for death.
#pragma once

#include <VokClient.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/IBiometricsFaceRecognize.h>

#include <cstdint>
#include <memory>

#include "LogTags.h"

class VOK_API AidlFaceIdHalWrapper {
  public:
    // Look-ups Connect makes before it gives up: one, which never waits.
    static constexpr int kLookups = 1;

    AidlFaceIdHalWrapper();
    // Releases the service reference.
    virtual ~AidlFaceIdHalWrapper();
    AidlFaceIdHalWrapper(const AidlFaceIdHalWrapper&) = delete;
    AidlFaceIdHalWrapper& operator=(const AidlFaceIdHalWrapper&) = delete;

    // True when the service is usable: already connected, or found by one look-up now.
    virtual bool Connect();
    // Sends a copy of the length bytes at data (not read when length is 0). Only once Connect
    // has succeeded.
    virtual int32_t SendCommand(int32_t command, const uint8_t* data, uint32_t length);

  private:
    std::shared_ptr<
            aidl::vendor::zantu::hardware::biometrics::kvfacerecognize::IBiometricsFaceRecognize>
            service;
};
