#include "platform/QuitSignals.h"

#include <csignal>

namespace platform::quitsignals {

namespace {
volatile std::sig_atomic_t gReceived = 0;
extern "C" void onSignal(int) { gReceived = 1; }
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

bool received() { return gReceived != 0; }

}  // namespace platform::quitsignals
