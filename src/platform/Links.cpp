/*
 * Checks a URL, then either reports it as recorded or starts xdg-open on it without waiting for
 * the result. Started process ids go into a locked list, which reap empties as the processes
 * finish; open calls reap itself before each new start.
 */
#include "platform/Links.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace platform {

namespace {
std::atomic<bool> gRecordOnly{true};
std::mutex gLock;
std::vector<pid_t> gChildren;

bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    // Only s is lowered, so prefix must be given in lower case.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}
}  // namespace

bool Links::isOpenable(const std::string& url) {
    std::size_t rest;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/') return false;  // no host
    // The unsigned type keeps bytes of 0x80 and above from comparing as negative; they pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

Links::Result Links::open(const std::string& url, std::string& why) {
    if (!isOpenable(url)) {
        why = "refused, not an http or https URL: " + url;
        return Result::Refused;
    }
    if (gRecordOnly.load()) {
        why = "recorded (no desktop to open it on): " + url;
        return Result::Recorded;
    }
    reap();
    // argv takes mutable, null-terminated strings, hence a copy of the const url.
    std::vector<char> arg(url.begin(), url.end());
    arg.push_back('\0');
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    // The game ignores SIGPIPE and SIGXFSZ; the opener and what it starts get them back as a shell
    // would give them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without this flag the set of default signals above is ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // The error number is the return value, not errno. Success means the process started, not that
    // the link was shown.
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        why = std::string("xdg-open could not be started: ") + std::strerror(rc);
        return Result::Failed;
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        gChildren.push_back(pid);
    }
    why = "opened with xdg-open: " + url;
    return Result::Opened;
}

void Links::setRecordOnly(bool recordOnly) { gRecordOnly.store(recordOnly); }
bool Links::isRecordOnly() { return gRecordOnly.load(); }

void Links::reap() {
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gChildren.begin(); it != gChildren.end();) {
        int status = 0;
        pid_t r = waitpid(*it, &status, WNOHANG);
        // A result of 0 means still running and stays listed; an error means there is nothing left
        // to wait for, so the entry goes too.
        if (r == *it || r < 0)
            it = gChildren.erase(it);
        else
            ++it;
    }
}

}  // namespace platform
