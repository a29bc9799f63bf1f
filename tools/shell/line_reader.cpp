#include "line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// The build defines it to 1 where libedit is found; the device build has no line editing.
#ifndef VOK_LINE_EDITING
#define VOK_LINE_EDITING 0
#endif

#if VOK_LINE_EDITING
#include <editline/readline.h>
#endif

namespace vok::shell {

namespace {

class PlainReader : public LineReader {
  public:
    PlainReader(std::istream& in, bool prompt, Console& out)
        : input(in), prompt(prompt), output(out) {}

    bool read(std::string* line) override {
        if (prompt) output.prompt();
        return static_cast<bool>(std::getline(input, *line));
    }

  private:
    std::istream& input;
    const bool prompt;
    Console& output;
};

#if VOK_LINE_EDITING
// libedit's readline interface: it draws the prompt and the line itself.
class EditingReader : public LineReader {
  public:
    EditingReader() { using_history(); }

    bool read(std::string* line) override {
        char* text = readline(Console::kPrompt);
        if (text == nullptr) return false;
        *line = text;
        if (line->find_first_not_of(" \t") != std::string::npos) add_history(text);
        std::free(text);
        return true;
    }
};
#endif

std::unique_ptr<LineReader> makeLineReader(std::istream& in, bool interactive, Console& out) {
#if VOK_LINE_EDITING
    if (interactive && isatty(STDOUT_FILENO)) return std::make_unique<EditingReader>();
#endif
    return std::make_unique<PlainReader>(in, interactive, out);
}

}  // namespace

bool Input::open(const std::string& program, const std::string& script) {
    fromScript = !script.empty();
    if (fromScript) {
        errno = 0;
        file.open(script);
        // The stream keeps no reason, but the open it made set errno; a directory opens and
        // then reads as nothing, so it is refused here.
        int why = errno;
        struct stat status {};
        if (file && stat(script.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            file.close();
            why = EISDIR;
        }
        if (!file.is_open()) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", program.c_str(), script.c_str(),
                         why != 0 ? std::strerror(why) : "unknown reason");
            return false;
        }
    }
    onTerminal = !fromScript && isatty(STDIN_FILENO);
    return true;
}

std::unique_ptr<LineReader> Input::reader(Console& out) {
    return makeLineReader(fromScript ? file : std::cin, onTerminal, out);
}

}  // namespace vok::shell
