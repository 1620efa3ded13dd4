#pragma once
// Runs the built game binary with arguments and collects its exit code and output.
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace testsupport {

struct Proc {
    int status = -1;  // exit code, -1 when it did not exit normally
    std::string output;
};

// timeoutSeconds above 0 kills a run that does not end by then (the status is then 137).
inline Proc runVortana(const std::string& env, const std::string& args, int timeoutSeconds = 0) {
    Proc p;
    std::string exe = std::string(VORTANA_BINARY_DIR) + "/vortana";
    std::string limit = timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds) + " " : "";
    std::string cmd = limit + "env " + env + " " + exe + " " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) p.output += buf;
    int st = pclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

// The menus a run's log changed to (its `menu FROM -> TO dir=D` lines), in order.
inline std::vector<int> menusChangedTo(const std::string& log) {
    static const std::regex kMenu("menu -?[0-9]+ -> (-?[0-9]+) dir=");
    std::vector<int> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kMenu); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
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
