/*
 * Writes each piece of output whole and flushes it while holding the one mutex, which toStderr
 * takes itself, so its callers must not already hold it.
 */
#include "console.h"

#include <cstdio>

namespace vok::shell {

void Console::line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::error(size_t lineNumber, const std::string& message) {
    toStderr("! " + std::to_string(lineNumber) + ": " + message + "\n");
}

void Console::note(const std::string& text) {
    std::string lines = "# ";
    // Each newline in the text opens another marked line: "a\nb" comes out as "# a" and then "#
    // b".
    for (char c : text) lines += c == '\n' ? std::string("\n# ") : std::string(1, c);
    toStderr(lines + "\n");
}

void Console::prompt() {
    std::lock_guard<std::mutex> lock(mutex);
    std::fputs(kPrompt, stdout);
    std::fflush(stdout);
}

void Console::toStderr(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace vok::shell
