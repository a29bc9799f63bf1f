// A small vendor daemon of the kind that links libVokAoClient: it wakes the device on a gesture.
// Three sources report one (an AO pipeline's result, a camera always-on client type's event, a
// recognised motion), and each wake is passed on to the face service as a command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gesture {

// What a process that links the library gives its binder thread pool: one thread for a recovery
// that waits in its look-ups (up to about 30 s), one more for a second one at the same time, and
// the rest for the callbacks of the other services meanwhile. docs/integration.md gives the
// figures.
inline constexpr uint32_t kBinderThreads = 4;

// Starts the process's binder thread pool with threads threads in all. Call it once, from main()
// and before the first call into the library.
void startBinderThreadPool(uint32_t threads = kBinderThreads);

enum class Source { Ao, Camera, Motion };
const char* sourceName(Source source);

// One wake as the daemon handled it: where it came from, the value the source reported (the AO
// result value, the camera event code, the motion type) and what the face service answered.
struct Wake {
    Source source = Source::Ao;
    int32_t value = 0;
    int32_t faceResult = 0;

    bool operator==(const Wake& other) const {
        return source == other.source && value == other.value && faceResult == other.faceResult;
    }
};

struct Config {
    std::string aoInit = "gesture";
    uint32_t aoPipeline = 7;
    uint32_t aoListener = 1;
    std::string aoPipelineParams = "lift-to-wake";
    uint32_t cameraClientType = 2;
    int32_t motionType = 5;
    int32_t faceWakeCommand = 1;
    // Told of each wake once it is recorded, on the binder thread that delivered it.
    std::function<void(const Wake&)> onWake;
};

class Daemon {
  public:
    explicit Daemon(Config chosen = {});
    // Stops first.
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Registers with the AO, camera always-on and motion services. Returns 0 (kVokOk), or the
    // first failing result code, with whatever was registered before it left registered (stop()
    // undoes it). After a restart of a service the library registers everything again itself.
    int32_t start();
    // Unregisters everything; a callback that comes later is ignored. Returns 0 or the first
    // failing result code (the other unregistrations are made all the same).
    int32_t stop();

    // Every wake handled since construction, in order.
    std::vector<Wake> wakes() const;

  private:
    struct State;

    const Config config;
    // Shared with every callable handed to the library, which may run after stop() and after
    // this object is gone.
    std::shared_ptr<State> shared;
};

}  // namespace gesture
