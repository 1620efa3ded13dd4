#pragma once
// Runs the built game binary with arguments and collects its exit code and output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct Proc {
    int status = -1;  // exit code, -1 when it did not exit normally
    std::string output;
};

inline Proc runVortana(const std::string& env, const std::string& args) {
    Proc p;
    std::string exe = std::string(VORTANA_BINARY_DIR) + "/vortana";
    std::string cmd = "env " + env + " " + exe + " " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) p.output += buf;
    int st = pclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p;
}

}  // namespace testsupport
