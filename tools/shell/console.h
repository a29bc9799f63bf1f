// A tool's one output stream: event lines on standard output, from any thread, in the order they
// happen; errors and notes for a person on standard error, after everything printed so far.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace vok::shell {

class Console {
  public:
    // One line on standard output.
    void line(const std::string& text);
    // "! LINE: MESSAGE" on standard error.
    void error(size_t lineNumber, const std::string& message);
    // "# TEXT" on standard error, for a person reading along; never part of the transcript.
    void note(const std::string& text);
    // The prompt, without a newline.
    void prompt();

    static constexpr char kPrompt[] = "vok> ";

  private:
    void toStderr(const std::string& text);

    std::mutex mutex;
};

}  // namespace vok::shell
