#pragma once
// Kill loops: a forked child tells the parent of its progress through a pipe and is killed with
// SIGKILL at a random moment; the test then checks what survived on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>

namespace testsupport {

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

// Forks a child that runs `loop(fd)` with the pipe's write end (it must never return; a throw ends
// it with status 2), hands `note` a random number from 0 to `maxMessages` of its messages, waits
// up to `maxPauseUs`, kills the child and hands `note` what was still in the pipe. `who` names the
// child in failures. Call under ASSERT_NO_FATAL_FAILURE.
template <class Message, class Loop, class Note>
void killAtRandom(std::mt19937& rng, int maxMessages, useconds_t maxPauseUs, const char* who, Loop&& loop,
                  Note&& note) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        try {
            loop(fds[1]);
        } catch (...) {
            _exit(2);
        }
        _exit(2);
    }
    close(fds[1]);
    const int messages = std::uniform_int_distribution<int>(0, maxMessages)(rng);
    Message m{};
    for (int i = 0; i < messages && readMessage(fds[0], m); i++) note(m);
    usleep(std::uniform_int_distribution<useconds_t>(0, maxPauseUs)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the " << who << " stopped by itself, status " << status;
    while (readMessage(fds[0], m)) note(m);
    close(fds[0]);
}

}  // namespace testsupport
