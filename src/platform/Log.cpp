/*
 * Routes each report line to the installed sink, or to standard error when there is none.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform::log {

namespace {
std::mutex& sinkLock() {
    // Built on first use, so logging works even during the static initialisation of other files.
    static std::mutex m;
    return m;
}
Sink& sink() {
    static Sink s;
    return s;
}
std::atomic<bool> gFailed{false};

void put(std::string_view line) {
    std::string text = "vortana: ";
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

Sink setSink(Sink s) {
    std::lock_guard<std::mutex> lock(sinkLock());
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void write(std::string_view line) {
    // Calling a copy outside the lock lets a sink log or replace the sink itself.
    Sink current;
    {
        std::lock_guard<std::mutex> lock(sinkLock());
        current = sink();
    }
    if (current)
        current(line);
    else
        writeStandardError(line);
}

void writeStandardError(std::string_view line) {
    if (!gFailed.load()) put(line);
}

void writeFailure(std::string_view line) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    write(line);
    // Set after the write, or the default path would drop the failure line itself.
    gFailed.store(true);
}

}  // namespace platform::log
