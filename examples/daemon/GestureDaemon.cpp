#include "GestureDaemon.h"

#include <VokClient.h>
#include <android/binder_process.h>

#include <mutex>
#include <utility>

namespace gesture {

void startBinderThreadPool(uint32_t threads) {
    // The maximum counts the threads binder may start on demand, besides the one that
    // startThreadPool() starts at once.
    ABinderProcess_setThreadPoolMaxThreadCount(threads > 0 ? threads - 1 : 0);
    ABinderProcess_startThreadPool();
}

const char* sourceName(Source source) {
    switch (source) {
        case Source::Ao:
            return "ao";
        case Source::Camera:
            return "camera";
        case Source::Motion:
            return "motion";
    }
    return "?";
}

// What the callables reach. They run on binder threads, possibly several at once, and may
// outlive the daemon: they hold this by shared_ptr and do nothing once it is inactive.
struct Daemon::State {
    State(int32_t faceWakeCommand, std::function<void(const Wake&)> onWake)
        : faceWakeCommand(faceWakeCommand), onWake(std::move(onWake)) {}

    void wake(Source source, int32_t value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!active) return;
        }
        // No lock of ours around a binder call.
        const uint8_t payload[] = {static_cast<uint8_t>(source), static_cast<uint8_t>(value)};
        const int32_t faceResult = VokFaceIdSendCommand(faceWakeCommand, payload, sizeof payload);
        const Wake handled{source, value, faceResult};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!active) return;
            wakes.push_back(handled);
        }
        if (onWake) onWake(handled);
    }

    const int32_t faceWakeCommand;
    const std::function<void(const Wake&)> onWake;
    mutable std::mutex mutex;
    bool active = false;
    std::vector<Wake> wakes;
};

Daemon::Daemon(Config chosen)
    : config(std::move(chosen)),
      shared(std::make_shared<State>(config.faceWakeCommand, config.onWake)) {}

Daemon::~Daemon() {
    stop();
}

int32_t Daemon::start() {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->active = true;
    }
    std::shared_ptr<State> state = shared;
    int32_t result = VokAoInit(config.aoInit);
    if (result != kVokOk) return result;
    // The same 32 bits as the listener's unsigned pipeline id.
    result = VokAoRegisterPipelineWithParams(static_cast<int32_t>(config.aoPipeline),
                                             config.aoPipelineParams);
    if (result != kVokOk) return result;
    result = VokAoRegisterListener(
            [state](int32_t errcode, uint32_t resultValue, std::string /*resultData*/) {
                // A service error is no gesture.
                if (errcode == 0) state->wake(Source::Ao, static_cast<int32_t>(resultValue));
            },
            config.aoPipeline, config.aoListener, 0);
    if (result != kVokOk) return result;
    result = VokDruvoRegisterClient(
            [state](int32_t eventCode, std::vector<int32_t> /*intValues*/,
                    std::vector<int64_t> /*longValues*/) {
                state->wake(Source::Camera, eventCode);
            },
            config.cameraClientType);
    if (result != kVokOk) return result;
    result = VokMotionRegisterCallback([state](int32_t motionType, std::vector<int32_t> /*data*/) {
        state->wake(Source::Motion, motionType);
    });
    if (result != kVokOk) return result;
    return VokMotionStartMotionReco(config.motionType);
}

int32_t Daemon::stop() {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->active) return kVokOk;
        shared->active = false;
    }
    int32_t first = kVokOk;
    auto keep = [&first](int32_t result) {
        if (first == kVokOk) first = result;
    };
    keep(VokMotionStopMotionReco(config.motionType));
    // The motion service has no unregistration: an empty callable replaces ours.
    keep(VokMotionRegisterCallback(MotionEventCallback()));
    keep(VokDruvoUnregisterClient(config.cameraClientType));
    keep(VokAoUnregisterListener(config.aoPipeline, config.aoListener));
    return first;
}

std::vector<Wake> Daemon::wakes() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->wakes;
}

}  // namespace gesture
