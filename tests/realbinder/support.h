// What the suite of the real platform shares: the fixture (the process's binder threads, the
// four service processes, pauses that return at once) and a recorder that callables write to.
#pragma once

#include <gtest/gtest.h>
#include <realbinder/log_watch.h>
#include <realbinder/supervisor.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vok::realbinder::test {

// Thread-safe: callables add from binder threads, the test waits.
class Recorder {
  public:
    void add(std::string item);
    // Waits until count items have come, up to the supervisor's limit.
    bool waitFor(size_t count);
    std::vector<std::string> items() const;
    void clear();

  private:
    mutable std::mutex mutex;
    std::condition_variable added;
    std::vector<std::string> kept;
};

class RealBinderTest : public ::testing::Test {
  protected:
    // Four binder threads, as the README asks of a process that loads the library, started
    // once; all four services running; the library's pauses return at once.
    void SetUp() override;
    // A failed test prints the process's log and the calls the services received.
    void TearDown() override;

    // Whether SetUp starts the four services; a death test's child starts its own.
    virtual bool startServices() const { return true; }
    Supervisor& services() { return *supervisor; }
    static std::vector<LogLine> log() { return LogWatch::instance().lines(); }
    // The calls of service since the last clearCalls(), as "svc ..." lines.
    std::vector<std::string> callsOf(Service service) const;

    std::unique_ptr<Supervisor> supervisor;
};

}  // namespace vok::realbinder::test
