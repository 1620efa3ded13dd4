/*
 * Wraps a plain mutex with an atomic owner mark, so a thread can tell whether it holds the lock
 * before it touches the mutex.
 */
#include "connected/CallbackLock.h"

#include <cassert>

#include "debug/Debug.h"

namespace connected {

namespace {
// Its address names the calling thread, for as long as the thread lives.
thread_local char tThisThread;
}  // namespace

bool CallbackLock::heldByThisThread() const { return mOwner.load() == &tThisThread; }

void CallbackLock::lock() {
    if (heldByThisThread()) {
        assert(!"the callback lock is taken again by the thread that holds it");
        debug::Debug::logOnce("callback lock re-entered",
                              "online: the callback lock was taken again by the thread that holds it");
        mReentries.fetch_add(1);
        // Only the owner reaches this, so the plain int needs no atomic; each re-entry costs one
        // extra unlock before the mutex opens.
        mDepth++;
        return;
    }
    mMutex.lock();
    mOwner.store(&tThisThread);
}

void CallbackLock::unlock() {
    if (!heldByThisThread()) {
        debug::Debug::logOnce("callback lock foreign unlock",
                              "online: the callback lock was released by a thread that does not hold it");
        return;
    }
    if (mDepth > 0) {
        mDepth--;
        return;
    }
    // Cleared while the mutex is still held; afterwards it could wipe the next holder's mark.
    mOwner.store(nullptr);
    mMutex.unlock();
}

}  // namespace connected
