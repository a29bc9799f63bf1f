#include "support.h"

#include <android/binder_process.h>
#include <host/pause.h>

#include <iostream>

namespace vok::realbinder::test {

void Recorder::add(std::string item) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        kept.push_back(std::move(item));
    }
    added.notify_all();
}

bool Recorder::waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return added.wait_for(lock, Supervisor::kWaitLimit, [&] { return kept.size() >= count; });
}

std::vector<std::string> Recorder::items() const {
    std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
}

void RealBinderTest::SetUp() {
    // Not in main(): listing the tests on the host, where there is no driver, starts nothing.
    static bool started = [] {
        ABinderProcess_setThreadPoolMaxThreadCount(3);
        ABinderProcess_startThreadPool();
        return true;
    }();
    (void)started;
    host::pause::setTimeScale(0);
    supervisor = std::make_unique<Supervisor>();
    if (startServices()) {
        ASSERT_TRUE(supervisor->startAll());
    }
}

void RealBinderTest::TearDown() {
    if (HasFailure()) {
        std::cerr << "--- log\n";
        for (const LogLine& line : log()) std::cerr << formatLine(line) << "\n";
        std::cerr << "--- service calls\n";
        for (const std::string& line : supervisor->callLines()) std::cerr << line << "\n";
    }
    supervisor.reset();
}

std::vector<std::string> RealBinderTest::callsOf(Service service) const {
    std::vector<std::string> out;
    for (const ServiceCall& call : supervisor->calls()) {
        if (call.service == service) out.push_back(call.line());
    }
    return out;
}

}  // namespace vok::realbinder::test
