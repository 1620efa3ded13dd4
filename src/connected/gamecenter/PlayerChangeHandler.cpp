/*
 * Tells the listener when the signed-in player changes and carries sign-in over to the main
 * thread. Both jobs first copy the service and listener out from under mLock, so no outside call
 * is made while it is held. Once shutDown has emptied the handler, later steps find null and
 * return.
 */
#include "connected/gamecenter/PlayerChangeHandler.h"

#include "connected/gamecenter/GameCenter.h"

namespace connected::gamecenter {

// The old listener is declared before the guard and so released after mLock is free; its
// destructor may then call this handler without blocking.
void PlayerChangeHandler::setListener(std::shared_ptr<HighscoreListener> listener) {
    std::shared_ptr<HighscoreListener> old;
    std::lock_guard<std::mutex> hold(mLock);
    old.swap(mListener);
    mListener = std::move(listener);
}

// Released after the lock for the same reason: dropping the last reference runs the service's
// destructor, which can wait for the watchdog.
void PlayerChangeHandler::setService(std::shared_ptr<GameCenter> service) {
    std::shared_ptr<GameCenter> old;
    std::lock_guard<std::mutex> hold(mLock);
    old.swap(mService);
    mService = std::move(service);
}

std::shared_ptr<HighscoreListener> PlayerChangeHandler::getListener() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mListener;
}

std::shared_ptr<GameCenter> PlayerChangeHandler::getService() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mService;
}

void PlayerChangeHandler::authenticationChanged() {
    const auto service = getService();
    const auto listener = getListener();
    if (!service || !listener) return;
    CallbackLock::Scoped hold(GameCenter::callBackLock());
    // Tested under the callback lock because shutDown closes the service under it.
    if (!service->isOpen()) return;
    listener->onPlayerIDChanged(service->getPlayerID());
}

// An early return leaves the request open, for shutDown or the watchdog to close.
void PlayerChangeHandler::authenticateInMainThread(const std::shared_ptr<GameCenterRequest>& request) {
    const auto service = getService();
    if (!service || !service->platformService()) return;
    auto self = shared_from_this();
    service->platformService()->dispatchMain([self, request] { self->authenticateLocalUser(request); });
}

void PlayerChangeHandler::authenticateLocalUser(const std::shared_ptr<GameCenterRequest>& request) {
    // After shut-down the handler is emptied and the request already closed.
    const auto service = getService();
    if (!service || !getListener()) return;
    platform::gameservice::GameService* platform = service->platformService();
    // Already signed in, the player has not changed, so the listener hears percent 100 only.
    if (platform->isAuthenticated()) {
        GameCenter::complete(request, nullptr, nullptr);
        return;
    }
    auto self = shared_from_this();
    platform->authenticate([self, request](const platform::gameservice::Error* error) {
        GameCenter::complete(request, error, [&self](GameCenter& s, HighscoreListener&) {
            if (auto listener = self->getListener()) listener->onPlayerIDChanged(s.getPlayerID());
        });
    });
}

}  // namespace connected::gamecenter
