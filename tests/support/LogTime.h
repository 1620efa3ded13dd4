#pragma once
// When a run's log says something: the game clock's " t=" on the line, in ms.
#include <cstdint>
#include <string>

namespace testsupport {

// The time on the first line that holds `what` and carries one, less `zero`; -1 when there is
// no such line.
inline int64_t timeOf(const std::string& log, const std::string& what, int64_t zero = 0) {
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
        const std::size_t end = log.find('\n', at);
        const std::size_t t = log.find(" t=", at);
        if (t != std::string::npos && (end == std::string::npos || t < end))
            return std::stoll(log.substr(t + 3)) - zero;
    }
    return -1;
}

// The time of `what` in the run's own clock, which starts at its first menu; -1 when either line
// is missing.
inline int64_t timeInRun(const std::string& log, const std::string& what) {
    const int64_t zero = timeOf(log, "menu -1 -> 0 "), t = timeOf(log, what);
    return zero < 0 || t < 0 ? -1 : t - zero;
}

}  // namespace testsupport
