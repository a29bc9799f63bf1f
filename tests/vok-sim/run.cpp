#include "run.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vok::test {

namespace {

std::string tempPath(const char* what) {
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vok-sim-test-" +
           std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + what;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// Spawns vok-sim with stdin from inFd, waits for it, and reads its outputs.
SimResult spawnSim(const std::vector<std::string>& args, int inFd) {
    std::string outPath = tempPath("out");
    std::string errPath = tempPath("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {VOK_SIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    SimResult run;
    pid_t pid = 0;
    if (posix_spawn(&pid, VOK_SIM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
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

}  // namespace

SimResult runSim(const std::string& script, std::vector<std::string> args) {
    std::string path = tempPath("script.vok");
    writeFile(path, script);
    args.insert(args.begin(), {"--script", path});
    int devNull = open("/dev/null", O_RDONLY);
    SimResult run = spawnSim(args, devNull);
    close(devNull);
    unlink(path.c_str());
    return run;
}

SimResult runSimWithInput(const std::string& input, bool onTerminal,
                          std::vector<std::string> args) {
    if (!onTerminal) {
        std::string path = tempPath("stdin");
        writeFile(path, input);
        int fd = open(path.c_str(), O_RDONLY);
        SimResult run = spawnSim(args, fd);
        close(fd);
        unlink(path.c_str());
        return run;
    }
    int master = -1;
    int slave = -1;
    SimResult run;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios mode{};
    tcgetattr(slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &mode);
    // The whole input, then end-of-file (^D at the start of a line), waits in the terminal.
    std::string typed = input + "\x04";
    if (write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size())) {
        run = spawnSim(args, slave);
    }
    close(slave);
    close(master);
    return run;
}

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
            if (line.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

}  // namespace vok::test
