#include "line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
    explicit PlainReader(std::istream& in) : input(in) {}

    bool read(std::string* line) override { return static_cast<bool>(std::getline(input, *line)); }

  private:
    std::istream& input;
};

// Ctrl-C at the prompt drops the line typed so far and gives a new prompt, as a shell does. The
// handler only writes to a pipe, which the reader waits on beside the terminal, so a Ctrl-C
// that comes before the reader waits is not lost. Caught only while a line is read: while a
// command runs, Ctrl-C ends the tool as it would any program.
int gWake[2] = {-1, -1};

void onInterrupt(int) {
    const int saved = errno;
    const char byte = 0;
    // Full means a Ctrl-C is waiting already.
    [[maybe_unused]] ssize_t written = write(gWake[1], &byte, 1);
    errno = saved;
}

bool makeWakePipe() {
    if (gWake[0] >= 0) return true;
    if (pipe(gWake) != 0) return false;
    for (int fd : gWake) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void drainWakePipe() {
    char drained[16];
    while (::read(gWake[0], drained, sizeof(drained)) > 0) {
    }
}

// While it lives, SIGINT is caught; a Ctrl-C left over from before is forgotten.
class InterruptScope {
  public:
    InterruptScope() {
        drainWakePipe();
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~InterruptScope() { sigaction(SIGINT, &previous, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    struct sigaction previous {};
};

// One byte of the terminal, waiting for it or for a Ctrl-C.
enum : int { kEnd = -1, kInterrupted = -2 };
int readByte() {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {gWake[0], POLLIN, 0}};
    for (;;) {
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return kEnd;
        }
        if (ready[1].revents & POLLIN) {
            drainWakePipe();
            return kInterrupted;
        }
        if (ready[0].revents == 0) continue;
        unsigned char byte = 0;
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return kEnd;
    }
}

// A person at a terminal without line editing: the terminal's own line discipline edits, and
// discards the line at a Ctrl-C.
class TerminalReader : public LineReader {
  public:
    explicit TerminalReader(Console& out) : output(out) {}

    bool read(std::string* line) override {
        InterruptScope scope;
        output.prompt();
        line->clear();
        for (;;) {
            int byte = readByte();
            if (byte == kInterrupted) {
                line->clear();
                output.line("");
                output.prompt();
                continue;
            }
            if (byte == kEnd) return !line->empty();
            if (byte == '\n') return true;
            line->push_back(static_cast<char>(byte));
        }
    }

  private:
    Console& output;
};

#if VOK_LINE_EDITING
// Set by the editor's input function when a Ctrl-C ended the line.
bool gEditInterrupted = false;

int editorByte(FILE*) {
    int byte = readByte();
    if (byte == kInterrupted) gEditInterrupted = true;
    return byte < 0 ? EOF : byte;
}

// libedit's readline interface: it draws the prompt and the line itself. Its input comes through
// editorByte, so that a Ctrl-C ends the line as the end of input would, and is then told apart.
class EditingReader : public LineReader {
  public:
    explicit EditingReader(Console& out) : output(out) {
        rl_catch_signals = 0;
        rl_getc_function = editorByte;
        using_history();
    }

    bool read(std::string* line) override {
        InterruptScope scope;
        for (;;) {
            gEditInterrupted = false;
            char* text = readline(Console::kPrompt);
            if (text == nullptr && gEditInterrupted) {
                output.line("");
                continue;
            }
            if (text == nullptr) return false;
            *line = text;
            if (line->find_first_not_of(" \t") != std::string::npos) add_history(text);
            std::free(text);
            return true;
        }
    }

  private:
    Console& output;
};
#endif

std::unique_ptr<LineReader> makeLineReader(std::istream& in, bool interactive, Console& out) {
    if (!interactive || !makeWakePipe()) return std::make_unique<PlainReader>(in);
#if VOK_LINE_EDITING
    if (isatty(STDOUT_FILENO)) return std::make_unique<EditingReader>(out);
#endif
    return std::make_unique<TerminalReader>(out);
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
    // A plain reader keeps a reference to file or std::cin, so this Input must outlive the reader
    // it returns.
    return makeLineReader(fromScript ? file : std::cin, onTerminal, out);
}

}  // namespace vok::shell
