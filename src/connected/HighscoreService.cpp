#include "connected/HighscoreService.h"

#include "base/Arith.h"

namespace connected {

int32_t HighscoreService::sNumRequests = 0;

void HighscoreService::init(const std::shared_ptr<HighscoreListener>& listener) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mCacheListener = listener;
}

void HighscoreService::shutDown() {
    std::shared_ptr<HighscoreListener> released;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        released.swap(mCacheListener);
    }
}

int32_t HighscoreService::generateMessageID() {
    const int32_t id = sNumRequests;
    sNumRequests = core::arith::add(sNumRequests, 1);
    return id;
}

std::shared_ptr<HighscoreListener> HighscoreService::getCacheListener() const {
    std::lock_guard<std::mutex> hold(mCacheLock);
    return mCacheListener;
}

void HighscoreService::onFailure(int32_t code, const StringRef& message, int32_t messageID) {
    if (auto listener = getCacheListener()) listener->onFailure(3, message, messageID);
}

void HighscoreService::onProgress(int32_t kind, int32_t percent, const StringRef& message,
                                  int32_t messageID) {
    if (auto listener = getCacheListener()) listener->onProgress(kind, percent, message, messageID);
}

}  // namespace connected
