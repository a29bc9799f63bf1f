#include "run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare environ; the spawned tools get their environment from
// it.
extern char** environ;

namespace vok::test {

namespace {

// Makes only a name, not a file. The process id keeps test processes that run side by side apart,
// and the counter keeps calls within one process apart, as in /tmp/vok-sim-test-4242-1-out.
std::string tempPath(const char* what) {
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vok-sim-test-" +
           std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + what;
}

// A file that cannot be opened reads as an empty string, so after a failed spawn the outputs are
// simply empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is flushed and closed on return, so the text is complete before a child opens the
// file.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// program, then args, as spawn takes them; the strings stay in all.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args,
                          std::vector<std::string>* all) {
    *all = {program};
    // All strings must be in place before the loop below takes pointers: a later insert could move
    // them. For the same reason the caller keeps all alive and unchanged until the spawn is done.
    all->insert(all->end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : *all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Spawns program with stdin from inFd, waits for it, and reads its outputs.
ToolResult spawnTool(const std::string& program, const std::vector<std::string>& args, int inFd) {
    // Files take any amount of output, so the child cannot block on a full pipe while the parent
    // sits in waitpid.
    std::string outPath = tempPath("out");
    std::string errPath = tempPath("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all;
    std::vector<char*> argv = argvOf(program, args, &all);
    ToolResult run;
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, hence the test against 0. If it fails, or a
    // signal ends the child, status keeps its default of -1.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
}

// With VOK_SIM_RECORD=DIR, each vok-sim script a test runs is kept in DIR with its arguments
// and what the stand-in printed, for the run of the same scripts on Android 14's own binder
// (tests/realbinder/vok_sim_both.sh): NAME.vok, NAME.args (one a line), NAME.out, NAME.err and
// NAME.status, NAME being the test's and the script's number in it.
void record(const std::string& program, const std::string& script,
            const std::vector<std::string>& args, const ToolResult& run) {
    const char* dir = std::getenv("VOK_SIM_RECORD");
    if (dir == nullptr || program.size() < 7 || program.substr(program.size() - 7) != "vok-sim") {
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return;
    static std::string lastTest;
    static int number = 0;
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    number = name == lastTest ? number + 1 : 1;
    lastTest = name;
    for (char& c : name) {
        if (c == '/') c = '.';
    }
    std::string base = std::string(dir) + "/" + name + "-" + std::to_string(number);
    writeFile(base + ".vok", script);
    std::string lines;
    for (const std::string& arg : args) lines += arg + "\n";
    writeFile(base + ".args", lines);
    writeFile(base + ".out", run.out);
    writeFile(base + ".err", run.err);
    writeFile(base + ".status", std::to_string(run.status) + "\n");
}

}  // namespace

ToolResult runScript(const std::string& program, const std::string& script,
                     std::vector<std::string> args) {
    std::string path = tempPath("script.vok");
    writeFile(path, script);
    std::vector<std::string> all = args;
    all.insert(all.begin(), {"--script", path});
    int devNull = open("/dev/null", O_RDONLY);
    ToolResult run = spawnTool(program, all, devNull);
    close(devNull);
    unlink(path.c_str());
    record(program, script, args, run);
    return run;
}

ToolResult runWithInput(const std::string& program, const std::string& input, bool onTerminal,
                        std::vector<std::string> args) {
    if (!onTerminal) {
        std::string path = tempPath("stdin");
        writeFile(path, input);
        int fd = open(path.c_str(), O_RDONLY);
        ToolResult run = spawnTool(program, args, fd);
        close(fd);
        unlink(path.c_str());
        return run;
    }
    int master = -1;
    int slave = -1;
    ToolResult run;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios mode{};
    tcgetattr(slave, &mode);
    // Nobody reads the master side in this run, so echoed input would only pile up there. Echo has
    // to be off before the write below, because the terminal echoes input as it arrives.
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &mode);
    // The whole input, then end-of-file (^D at the start of a line), waits in the terminal.
    std::string typed = input + "\x04";
    // The input is written before the child exists, so it must be short enough for the terminal to
    // hold. After a short write nothing is spawned and the result has status -1.
    if (write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size())) {
        run = spawnTool(program, args, slave);
    }
    close(slave);
    close(master);
    return run;
}

namespace {

// Long enough for any machine, emulated ones included; reached only when something is broken.
constexpr auto kTerminalLimit = std::chrono::seconds(60);

}  // namespace

Terminal::Terminal(const std::string& program, std::vector<std::string> args, Output where) {
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    char slavePath[128] = {};
    int pipeEnds[2] = {-1, -1};
    if (ttyname_r(slave, slavePath, sizeof(slavePath)) != 0 ||
        (where == Output::Pipe && pipe(pipeEnds) != 0)) {
        close(slave);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened by the new session's leader, the terminal becomes its controlling terminal, so
    // that the keys that send signals reach it. The session is made before the file actions.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slavePath, O_RDWR, 0);
    const int outputFd = where == Output::Pipe ? pipeEnds[1] : STDIN_FILENO;
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addclose(&actions, slave);
    if (where == Output::Pipe) {
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // A terminal type whose keys every line editor knows.
    std::vector<std::string> environment = {"TERM=xterm"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TERM=", 5) != 0) environment.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> all;
    std::vector<char*> argv = argvOf(program, args, &all);
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the terminal and the pipe's writing end now, so its exit ends the
    // output.
    close(slave);
    if (where == Output::Pipe) {
        close(pipeEnds[1]);
        reading = pipeEnds[0];
    } else {
        reading = master;
    }
}

Terminal::~Terminal() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (reading >= 0 && reading != master) close(reading);
    if (master >= 0) close(master);
}

void Terminal::type(const std::string& keys) {
    if (master < 0) return;
    size_t done = 0;
    // A terminal may take only part of the keys in one write, so the rest is sent from where the
    // last write stopped.
    while (done < keys.size()) {
        ssize_t n = write(master, keys.data() + done, keys.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool Terminal::readMore(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    if (reading < 0 || left.count() <= 0) return false;
    pollfd ready{reading, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(reading, buffer, sizeof(buffer));
    // The end of the output shows as EIO once the child has closed the terminal.
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
    return true;
}

bool Terminal::waitFor(const std::string& text) {
    // The deadline is set once for the whole wait, so a program that keeps printing other text
    // cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + kTerminalLimit;
    for (;;) {
        // The buffer is searched before anything is read, because an earlier read may already have
        // brought the text. With "vok> " found at 0, seen becomes 5 and the next search needs a
        // second prompt.
        size_t at = received.find(text, seen);
        if (at != std::string::npos) {
            seen = at + text.size();
            return true;
        }
        if (!readMore(deadline)) return false;
    }
}

int Terminal::finish() {
    auto deadline = std::chrono::steady_clock::now() + kTerminalLimit;
    // Output is drained before waitpid, since a child with unread output could block on a full
    // terminal and not exit.
    while (readMore(deadline)) {
    }
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A newline at the end adds no empty last line, but blank lines within the text are kept:
// "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStarting(const std::string& text,
                                       const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : linesOf(text)) {
        for (const std::string& prefix : prefixes) {
            // For a line shorter than the prefix, compare uses what there is and finds them
            // unequal.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(line);
                // A line that fits two prefixes is still listed once.
                break;
            }
        }
    }
    return out;
}

}  // namespace vok::test
