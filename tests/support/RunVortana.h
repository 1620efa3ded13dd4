#pragma once
// Runs the built game binary with arguments and collects its exit code and output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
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

// timeoutSeconds above 0 kills a run that does not end by then (the status is then 137); the
// sanitizer builds wait VORTANA_TIMEOUT_SCALE times as long.
inline Proc runVortana(const std::string& env, const std::string& args, int timeoutSeconds = 0) {
    Proc p;
    std::string exe = std::string(VORTANA_BINARY_DIR) + "/vortana";
    std::string limit =
        timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds * VORTANA_TIMEOUT_SCALE) + " "
                           : "";
    std::string cmd = limit + "env " + env + " " + exe + " " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) p.output += buf;
    int st = pclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

// What the record stores `stores` (names, space-separated) of the data folder `dir` hold, as
// storedump prints them, its errors included.
inline std::string storeDump(const std::filesystem::path& dir, const std::string& stores) {
    const std::string cmd =
        std::string(VORTANA_BINARY_DIR) + "/storedump " + dir.string() + " " + stores + " 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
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
// `out`: its process id, or -1 when it could not be started.
inline pid_t startVortana(const std::string& args, FILE*& out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        dup2(fds[1], 1);
        close(fds[0]);
        const std::string cmd = "exec " + std::string(VORTANA_BINARY_DIR) + "/vortana " + args;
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
// exit code, -1 when it did not exit normally).
template <class Stop>
Proc runUntilSignalled(const std::string& args, Stop&& stop, int signal) {
    Proc p;
    FILE* f = nullptr;
    const pid_t pid = startVortana(args, f);
    if (pid < 0) return p;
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
    int st = 0;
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
