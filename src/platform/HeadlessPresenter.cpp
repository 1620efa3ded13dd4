/*
 * Waits for queued main-thread work; a timeout of zero returns at once.
 */
#include "platform/HeadlessPresenter.h"

#include "platform/MainQueue.h"

namespace platform {

void HeadlessPresenter::pump(int timeoutMs, HostEvents*) {
    if (timeoutMs > 0) MainQueue::waitForWork(timeoutMs);
}

}  // namespace platform
