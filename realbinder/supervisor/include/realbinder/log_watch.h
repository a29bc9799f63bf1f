// The process's log as liblog hands it to its logger hook (__android_log_set_logger): the
// library's lines and the platform's own, kept in order, with a wait for a line to come.
#pragma once

#include <host/services.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vok::realbinder {

using host::device::LogLine;

class LogWatch {
  public:
    // Installs the hook the first time; every line from then on is kept. Each line still goes to
    // liblog's own logger too when echo is on (VOK_LOG_ECHO=1 in the environment).
    static LogWatch& instance();

    std::vector<LogLine> lines() const;
    // Lines kept so far: a mark to wait from.
    size_t size() const;
    // Waits until a line at mark or later matches, for at most timeout; its index, or -1.
    long waitFor(size_t mark, const std::function<bool(const LogLine&)>& match,
                 std::chrono::milliseconds timeout) const;
    // The first line at mark or later that matches, or -1; does not wait.
    long find(size_t mark, const std::function<bool(const LogLine&)>& match) const;
    // Every line from now on, as it is kept: on the logging thread, one at a time, in the
    // order kept. The observer must not log nor call the watch. Empty to remove.
    void setObserver(std::function<void(const LogLine&)> observer);

  private:
    LogWatch() = default;
};

// "P/TAG: TEXT", as vok-sim prints a line.
std::string formatLine(const LogLine& line);

}  // namespace vok::realbinder
