#pragma once
// Runs the built game binary with arguments and collects its exit code and output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef VORTANA_TIMEOUT_SCALE
#define VORTANA_TIMEOUT_SCALE 1
#endif

namespace testsupport {

// The run tests play the demo content; a build without the content step skips them.
inline bool demoContentBuilt() {
    return std::filesystem::exists(std::filesystem::path(VORTANA_BINARY_DIR) / "data" / "res.bin");
}

struct Proc {
    int status = -1;  // exit code, -1 when it did not exit normally
    std::string output;
};

// Runs a shell command line: its exit code and what it wrote to its standard output.
inline Proc runCommand(const std::string& cmd) {
    Proc p;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) p.output += buf;
    int st = pclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

// timeoutSeconds above 0 kills a run that does not end by then (the status is then 137); the
// sanitizer builds wait VORTANA_TIMEOUT_SCALE times as long.
inline Proc runVortana(const std::string& env, const std::string& args, int timeoutSeconds = 0) {
    std::string exe = std::string(VORTANA_BINARY_DIR) + "/vortana";
    std::string limit =
        timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds * VORTANA_TIMEOUT_SCALE) + " "
                           : "";
    return runCommand(limit + "env " + env + " " + exe + " " + args + " 2>&1");
}

// storedump's print of the stores of the data folder `save` (e.g. "progress"), its errors too.
inline Proc runStoredump(const std::filesystem::path& save, const std::string& stores) {
    return runCommand("timeout -s KILL " + std::to_string(30 * VORTANA_TIMEOUT_SCALE) + " " +
                      std::string(VORTANA_BINARY_DIR) + "/storedump " + save.string() + " " + stores +
                      " 2>&1");
}

// What the record stores `stores` (names, space-separated) of the data folder `dir` hold, as
// storedump prints them, its errors included.
inline std::string storeDump(const std::filesystem::path& dir, const std::string& stores) {
    return runStoredump(dir, stores).output;
}

// The 14 columns of a level's row in storedump's print of "progress" (column 0 the row number);
// empty when the print has no such row.
inline std::vector<int> progressRow(const std::string& dump, int level) {
    std::smatch row;
    if (!std::regex_search(dump, row, std::regex("\nrow " + std::to_string(level) + "(( -?[0-9]+){13})\n")))
        return {};
    std::vector<int> cells(1, level);
    std::istringstream words(row[1].str());
    for (int v; words >> v;) cells.push_back(v);
    return cells;
}

// Starts the binary with `args` (through the shell, which it replaces), its output and errors on
// `out`: its process id, or -1 when it could not be started. `inChild`, when given, runs in the
// child before the binary starts (signal dispositions, limits); it may call only what is safe
// after a fork.
inline pid_t startVortana(const std::string& args, FILE*& out, void (*inChild)() = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string cmd = "exec " + std::string(VORTANA_BINARY_DIR) + "/vortana " + args;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        dup2(fds[1], 1);
        close(fds[0]);
        if (fds[1] > 2) close(fds[1]);
        if (inChild) inChild();
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Never a kill(-1, ...) by the callers: a failed fork or stream ends here.
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    out = fdopen(fds[0], "r");
    if (!out) {
        close(fds[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// The wait status of the child `pid` once it ended; one still running after `seconds` (times the
// scale) is killed first.
inline int waitForExit(pid_t pid, int seconds) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds * VORTANA_TIMEOUT_SCALE);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// Kills the child `pid` with SIGKILL unless disarmed within `seconds` (times the scale; 0: never),
// so that a run whose output never ends fails instead of holding the test. Disarm it before the
// child is waited for.
class KillTimer {
  public:
    KillTimer(pid_t pid, int seconds) {
        if (seconds <= 0) return;
        mThread = std::thread([this, pid, seconds] {
            std::unique_lock<std::mutex> hold(mLock);
            if (!mDone.wait_for(hold, std::chrono::seconds(seconds * VORTANA_TIMEOUT_SCALE),
                                [this] { return mDisarmed; }))
                kill(pid, SIGKILL);
        });
    }
    KillTimer(const KillTimer&) = delete;
    KillTimer& operator=(const KillTimer&) = delete;
    ~KillTimer() { disarm(); }
    void disarm() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mDisarmed = true;
        }
        mDone.notify_all();
        if (mThread.joinable()) mThread.join();
    }

  private:
    std::mutex mLock;
    std::condition_variable mDone;
    bool mDisarmed = false;
    std::thread mThread;
};

// Reads the output of the run `pid` started by startVortana to its end and closes it: the output
// and the exit code (-1 when it did not exit normally). A run still going after `timeoutSeconds`
// is killed.
inline Proc finishVortana(pid_t pid, FILE* out, int timeoutSeconds) {
    Proc p;
    KillTimer timer(pid, timeoutSeconds);
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) p.output += buf;
    std::fclose(out);
    timer.disarm();
    const int st = waitForExit(pid, timeoutSeconds);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

// Starts the binary with `args`, hands `stop` each line of its output until it answers true (or
// the output ends), then kills it with SIGKILL. The output so far; killed tells whether the
// signal ended it.
template <class Stop>
std::string runUntilKilled(const std::string& args, Stop&& stop, bool& killed) {
    killed = false;
    FILE* f = nullptr;
    const pid_t pid = startVortana(args, f);
    if (pid < 0) return {};
    std::string log;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        log += buf;
        if (stop(std::string(buf))) break;
    }
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    std::fclose(f);
    killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    return log;
}

// Starts the binary with `args`, hands `stop` each line of its output until it answers true, then
// sends it `signal` and reads its output to the end: the whole output and how the run ended (the
// exit code, -1 when it did not exit normally). With `timeoutSeconds` above 0 a run still going
// by then is killed.
template <class Stop>
Proc runUntilSignalled(const std::string& args, Stop&& stop, int signal, int timeoutSeconds = 0) {
    Proc p;
    FILE* f = nullptr;
    const pid_t pid = startVortana(args, f);
    if (pid < 0) return p;
    KillTimer timer(pid, timeoutSeconds);
    char buf[512];
    bool sent = false;
    while (std::fgets(buf, sizeof buf, f)) {
        p.output += buf;
        if (!sent && stop(std::string(buf))) {
            kill(pid, signal);
            sent = true;
        }
    }
    if (!sent) kill(pid, signal);
    timer.disarm();
    int st = 0;
    if (timeoutSeconds > 0)
        st = waitForExit(pid, timeoutSeconds);
    else
        waitpid(pid, &st, 0);
    std::fclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

// An input script: level 0 with autoplay (the tutorial counted as played), left by a focus loss
// at 18 s, inside its tap section (about 14.5 s to 26 s), so that "progress" and "paused" are saved.
inline constexpr const char* kPausedLevelScript =
    "11000 post A(24,2)\n11500 post A(5,3)\n12000 post A(25,0)\n18000 focus lost\n";

// How often `what` appears in `text`.
inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The menu changes of a run's log (its `menu FROM -> TO dir=D` lines), in order.
inline std::vector<std::pair<int, int>> menuChanges(const std::string& log) {
    static const std::regex kChange("menu (-?[0-9]+) -> (-?[0-9]+) dir=-?[0-9]+ t=");
    std::vector<std::pair<int, int>> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kChange); it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return out;
}

// The times of a run's menu changes from `from` to `to`, in ms of the game clock after its first
// menu change, in order.
inline std::vector<int> menuChangeTimes(const std::string& log, int from, int to) {
    static const std::regex kChange("menu (-?[0-9]+) -> (-?[0-9]+) dir=-?[0-9]+ t=([0-9]+)");
    std::vector<int> out;
    long long start = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kChange); it != std::sregex_iterator();
         ++it) {
        const long long t = std::stoll((*it)[3]);
        if (start < 0) start = t;
        if (std::stoi((*it)[1]) == from && std::stoi((*it)[2]) == to)
            out.push_back(static_cast<int>(t - start));
    }
    return out;
}

// The menus a run's log changed to, in order.
inline std::vector<int> menusChangedTo(const std::string& log) {
    std::vector<int> out;
    for (const auto& change : menuChanges(log)) out.push_back(change.second);
    return out;
}

// Whether `want` appears in `seen` in order, not necessarily next to each other.
inline bool inOrder(const std::vector<int>& seen, const std::vector<int>& want) {
    std::size_t i = 0;
    for (int m : seen)
        if (i < want.size() && m == want[i]) ++i;
    return i == want.size();
}

}  // namespace testsupport
