#pragma once
// Kill loops: a child process tells the parent of its progress through a pipe and is killed with
// SIGKILL at a random moment; the test then checks what survived on disk.
//
// The child is this test binary started afresh (fork and exec), never a fork that goes on running
// the parent's code: the parent may have threads of its own by then, and a forked copy of a
// threaded process that starts threads (the game service does) inherits locks nobody will release,
// which the thread sanitizer refuses outright. A child's code is registered under a name with
// KILL_CHILD; main() runs it when the binary is started as `BINARY --kill-child NAME FD ARGS...`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Runs in the child with the pipe's write end and the arguments it was started with; it must
// never return (a return or a throw ends the child with status 2).
using ChildLoop = void (*)(int fd, const std::vector<std::string>& args);

inline std::map<std::string, ChildLoop>& childLoops() {
    static std::map<std::string, ChildLoop> loops;
    return loops;
}

struct ChildLoopEntry {
    ChildLoopEntry(const char* name, ChildLoop loop) { childLoops()[name] = loop; }
};

#define KILL_CHILD(name, loop) static const ::testsupport::ChildLoopEntry kKillChild_##name(#name, loop)

constexpr const char* kKillChildFlag = "--kill-child";

// Called first thing in main(): when started as a kill loop's child, runs its loop and never
// returns; otherwise does nothing.
inline void runKillChildIfAsked(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], kKillChildFlag) != 0) return;
    const auto it = childLoops().find(argv[2]);
    if (it == childLoops().end()) _exit(5);
    const int fd = std::atoi(argv[3]);
    const std::vector<std::string> args(argv + 4, argv + argc);
    try {
        it->second(fd, args);
    } catch (...) {
        _exit(2);
    }
    _exit(2);
}

// `fallback` kills, or as many as the environment variable `variable` asks for a longer run.
inline int killCount(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 10000000) {
        ADD_FAILURE() << variable << "=" << text << " is not a count of kills";
        return fallback;
    }
    return static_cast<int>(n);
}

// One whole message from the pipe; false when the pipe ends first.
template <class Message>
bool readMessage(int fd, Message& m) {
    std::size_t got = 0;
    while (got < sizeof m) {
        ssize_t r = read(fd, reinterpret_cast<char*>(&m) + got, sizeof m - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Starts this binary afresh as the child registered as `name`, writing to `fd`; -1 when it cannot.
inline pid_t startKillChild(const std::string& name, int fd, const std::vector<std::string>& args) {
    // Everything exec needs is made before the fork: the forked copy only calls async-safe functions.
    std::vector<std::string> words = {"kill-child", kKillChildFlag, name, std::to_string(fd)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return pid;
}

// Starts the child `name` with `args` (see KILL_CHILD), hands `note` a random number from 0 to
// `maxMessages` of its messages, waits up to `maxPauseUs`, kills the child and hands `note` what
// was still in the pipe. Call under ASSERT_NO_FATAL_FAILURE.
template <class Message, class Note>
void killAtRandom(std::mt19937& rng, int maxMessages, useconds_t maxPauseUs, const std::string& name,
                  const std::vector<std::string>& args, Note&& note) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Only the write end goes to the child.
    ASSERT_EQ(fcntl(fds[0], F_SETFD, FD_CLOEXEC), 0);
    const pid_t pid = startKillChild(name, fds[1], args);
    ASSERT_GE(pid, 0);
    close(fds[1]);
    const int messages = std::uniform_int_distribution<int>(0, maxMessages)(rng);
    Message m{};
    for (int i = 0; i < messages && readMessage(fds[0], m); i++) note(m);
    usleep(std::uniform_int_distribution<useconds_t>(0, maxPauseUs)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the " << name << " stopped by itself, status " << status;
    while (readMessage(fds[0], m)) note(m);
    close(fds[0]);
}

}  // namespace testsupport
