// vok-sim on the stand-in: the simulated device of the host layer, every event it captures
// printed as it happens.
#include <android/binder_process.h>
#include <android/log.h>
#include <host/binder_control.h>
#include <host/device.h>

#include "device_side.h"

namespace vok::sim {

namespace {

using host::device::Device;

class Printer : public host::device::Observer {
  public:
    explicit Printer(Output& out) : out(out) {}

    void onLog(const host::log::Entry& entry) override {
        out.log(entry.tag, entry.text,
                out.logFormat() == Output::Format::Threadtime ? host::log::formatThreadtime(entry)
                                                              : host::log::formatBrief(entry));
    }
    void onServiceCall(const host::device::ServiceCall& call) override { out.line(call.line()); }
    void onCallable(const std::string& name, const std::string& args) override {
        out.line(host::device::formatCallable(name, args));
    }
    void onTrace(const host::binder::TraceCall& call) override {
        out.line(host::device::formatTrace(call));
    }

  private:
    Output& out;
};

host::device::Options deviceOptions(const Settings& settings) {
    host::device::Options options;
    options.timeScale = settings.timeScale;
    return options;
}

class HostSide : public DeviceSide {
  public:
    HostSide(const Settings& settings, Output& out)
        : printer(out), owned(std::make_unique<Device>(deviceOptions(settings))), device(*owned) {
        device.setObserver(&printer);
        device.setTracing(settings.trace);
    }
    ~HostSide() override {
        owned.reset();
        // Joins the threads of the processes that died, quietly: nothing is watching any more.
        host::binder::reset();
    }

    std::string refusal(Feature) const override { return ""; }

    bool isRunning(Service service) const override { return device.isRunning(service); }
    bool start(Service service, int hiddenLookups) override {
        return device.start(service, hiddenLookups);
    }
    bool kill(Service service, bool hold) override {
        return device.kill(service, hold ? Device::Kill::Hold : Device::Kill::WaitIdle);
    }
    bool killAtLink(Service service, bool hold) override {
        return device.killAtLink(service, hold);
    }
    bool killStale(Service service, int lookups) override {
        return device.killStale(service, lookups);
    }
    bool restartStale(Service service, int lookups) override {
        return device.restartStale(service, lookups);
    }
    bool killOn(Service service, const std::string& operation, bool hold) override {
        return device.killOn(service, operation, hold);
    }
    void release() override { device.release(); }
    bool restart(Service service) override { return device.restart(service); }
    bool declare(Service service) override {
        device.declare(service);
        return true;
    }
    bool undeclare(Service service) override {
        device.undeclare(service);
        return true;
    }
    bool impostor(Service service) override {
        device.impostor(service);
        return true;
    }

    bool setAnswer(Service service, const std::string& operation, Answer answer) override {
        return device.setAnswer(service, operation, answer);
    }
    bool resetAnswer(Service service, const std::string& operation) override {
        return device.resetAnswer(service, operation);
    }
    bool setNested(Service service, bool on) override { return device.setNested(service, on); }
    int aoDone(int32_t pipelineId, int32_t resultValue, const std::string& data) override {
        return device.aoDone(pipelineId, resultValue, data);
    }
    int aoError(int32_t pipelineId, int32_t errcode) override {
        return device.aoError(pipelineId, errcode);
    }
    bool setDruvoCapabilities(std::optional<std::vector<int32_t>> clientTypes) override {
        device.setDruvoCapabilities(std::move(clientTypes));
        return true;
    }
    bool setDruvoHandleStart(int64_t start) override {
        device.setDruvoHandleStart(start);
        return true;
    }
    int druvoEvent(int32_t clientType, int32_t eventCode, const std::vector<int32_t>& intValues,
                   const std::vector<int64_t>& longValues) override {
        return device.druvoEvent(clientType, eventCode, intValues, longValues);
    }
    int motionEvent(int32_t motionType, const std::vector<int32_t>& motionData) override {
        return device.motionEvent(motionType, motionData);
    }

    void recordCallable(const std::string& name, const std::string& args) override {
        device.recordCallable(name, args);
    }
    void settle() override { Device::waitIdle(); }
    void finish() override {
        Device::waitIdle();
        device.setTracing(false);
        device.setObserver(nullptr);
    }

  private:
    Printer printer;
    std::unique_ptr<Device> owned;
    Device& device;
};

}  // namespace

std::unique_ptr<DeviceSide> makeDeviceSide(const Settings& settings, Output& out) {
    // The platform's own lines carry the program's name: the same whatever path started it.
    __android_log_set_default_tag("vok-sim");
    ABinderProcess_startThreadPool();
    return std::make_unique<HostSide>(settings, out);
}

}  // namespace vok::sim
