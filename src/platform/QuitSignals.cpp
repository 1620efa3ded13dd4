#include "platform/QuitSignals.h"

#include <atomic>
#include <csignal>

namespace platform::quitsignals {

namespace {
// Atomic, not just volatile: the signal can land on any of the game's threads while another reads.
std::atomic<bool> gReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
extern "C" void onSignal(int) { gReceived.store(true, std::memory_order_relaxed); }
}  // namespace

void install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a pipe whose reader has gone, or past the file-size limit, fails with EPIPE or
    // EFBIG and is reported as any failed write, instead of ending the game without a word.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

bool received() { return gReceived.load(std::memory_order_relaxed); }

}  // namespace platform::quitsignals
