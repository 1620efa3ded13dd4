#include "core/nativewrappers/NativeCallHandler.h"

#include <atomic>

namespace core::nativewrappers {

namespace {
// Built before main() runs: two threads taking a lock for the first time must get the same one.
platform::RecursiveLock gGameThreadLock;
platform::RecursiveLock gInputLock;
// The release scope slot. Our runtime has no autorelease pools, so the scope is only counted.
std::atomic<int> gReleaseScope{0};
}  // namespace

platform::RecursiveLock& NativeCallHandler::gameThreadLock() { return gGameThreadLock; }
platform::RecursiveLock& NativeCallHandler::inputLock() { return gInputLock; }
void NativeCallHandler::lockGameThread() { gGameThreadLock.lock(); }
void NativeCallHandler::unlockGameThread() { gGameThreadLock.unlock(); }
void NativeCallHandler::lockInput() { gInputLock.lock(); }
void NativeCallHandler::unlockInput() { gInputLock.unlock(); }

void NativeCallHandler::prepareForNativeCalls() {
    gReleaseScope.fetch_add(1);
    gGameThreadLock.lock();
}

void NativeCallHandler::doneWithNativeCalls() {
    gGameThreadLock.unlock();
    gReleaseScope.fetch_sub(1);
}

}  // namespace core::nativewrappers
