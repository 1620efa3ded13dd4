/*
 * Turns score, achievement, reset and sign-in requests into calls on the platform's game service
 * and brings the answers back to the listener. A do-operation first registers its request through
 * track, then either starts a platform call or closes the request at once as failed. Platform
 * answers, early failures and watchdog timeouts all meet in complete, where the finished flag lets
 * the first one through and drops the rest. Two locks matter: the callback lock guards answering
 * and closing, the lock in Requests guards the table of open requests, and where both are held the
 * callback lock is taken first. A supported service has to go through init before a sign-in can
 * find its handler, and shutDown undoes that.
 */
#include "connected/gamecenter/GameCenter.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "base/Format.h"
#include "connected/gamecenter/PlayerChangeHandler.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace connected::gamecenter {

using platform::gameservice::Error;
using platform::gameservice::ErrorCode;

namespace {

// Guards the handler static: request threads read it while the game thread replaces it.
std::mutex gHandlerLock;
// Owns the handler, which in turn owns its service. A supported service therefore stays alive from
// init until shutDown empties the handler or a later init replaces it.
std::shared_ptr<PlayerChangeHandler> gPlayerChangeHandler;

// How often the watchdog looks while requests are open, in real milliseconds.
constexpr int64_t kWatchdogLook = 250;
// Upper bound for waiting on the watchdog thread, which may be inside a listener call or waiting
// for the callback lock when it is told to stop.
constexpr int64_t kWatchdogStopWait = 5000;

// Each component counts up to its first non-digit, so "4.1b2" gives 4, 1 and "4..1" gives 4, 0, 1.
// The cap at INT32_MAX is applied after every digit, which keeps n * 10 within 64 bits however
// long the component is.
std::vector<int64_t> versionParts(const std::string& v) {
    std::vector<int64_t> parts;
    if (v.empty()) return parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t dot = v.find('.', at);
        std::string part = v.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        int64_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
        }
        parts.push_back(n);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return parts;
}

StringRef fromPlatform(const std::string& utf8) { return makeString(core::toString16(utf8)); }
std::string toPlatform(const core::String& s) { return core::toUtf8(s); }

}  // namespace

CallbackLock& GameCenter::callBackLock() {
    // Never destroyed: answers may still arrive while the process ends.
    static CallbackLock* lock = new CallbackLock();
    return *lock;
}

// Hands out a shared copy, so a caller can go on using the handler after another thread has
// replaced or cleared the static.
std::shared_ptr<PlayerChangeHandler> GameCenter::playerChangeHandler() {
    std::lock_guard<std::mutex> hold(gHandlerLock);
    return gPlayerChangeHandler;
}

// The shorter version is padded with zeros before the vectors are compared in order: "4.1" and
// "4.1.0" are equal, "4.10" beats "4.9" because 10 > 9, and "4.0.9" falls short of "4.1" at the
// second component. The empty version is settled before the padding, which would otherwise make it
// equal to "0".
bool GameCenter::versionAtLeast(const std::string& version, const std::string& least) {
    std::vector<int64_t> a = versionParts(version), b = versionParts(least);
    if (a.empty()) return b.empty();
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a >= b;
}

platform::gameservice::TimeScope GameCenter::timeScope(int32_t scope) {
    using platform::gameservice::TimeScope;
    if (scope == 1) return TimeScope::Week;
    if (scope == 2) return TimeScope::Today;
    return TimeScope::AllTime;
}

// The finite test has to come first: NaN fails both range comparisons and would reach the cast,
// whose result is then undefined. Truncation goes toward zero, so 12.9 becomes 12 and -2.7 becomes
// -2.
std::optional<int64_t> GameCenter::postedValue(float score) {
    if (!std::isfinite(score)) return std::nullopt;
    const double t = std::trunc(static_cast<double>(score));
    // -2^63 is exact in double and fits; 2^63 is the first value that does not.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(t);
}

// Called with the Requests lock held, so a clock given to setWatchdog must not call back into
// anything that takes this lock, such as openRequests.
int64_t GameCenter::Requests::now() const { return clock ? clock() : platform::Clock::currentTimeMillis(); }

GameCenter::GameCenter(std::shared_ptr<platform::gameservice::GameService> platform)
    : mPlatform(std::move(platform)), mRequests(std::make_shared<Requests>()) {}

GameCenter::~GameCenter() { stopWatchdog(); }

bool GameCenter::isSupported() {
    return mPlatform && mPlatform->isPresent() && versionAtLeast(mPlatform->systemVersion(), LEAST_VERSION);
}

bool GameCenter::isAvailable() { return isSupported() && mPlatform->isAuthenticated(); }

StringRef GameCenter::getPlayerID() {
    if (isSupported()) {
        if (auto id = mPlatform->playerId()) return fromPlatform(*id);
    }
    return makeString(u"default");
}

void GameCenter::lockCallbacks() {
    if (!mOpen.load()) return;
    callBackLock().lock();
}

// Goes by who holds the lock and not by mOpen: the service may be shut down between lockCallbacks
// and this call, and the lock must still be released. A thread whose lockCallbacks did nothing
// also does nothing here.
void GameCenter::unlockCallbacks() {
    if (callBackLock().heldByThisThread()) callBackLock().unlock();
}

bool GameCenter::callbacksHeldHere() { return callBackLock().heldByThisThread(); }

void GameCenter::deviceLog(const std::string& text) {
    if (mPlatform)
        mPlatform->log(text);
    else
        debug::Debug::log("online: " + text);
}

// Opens the service before asking whether it is supported. complete drops answers of a closed
// service, so without this order a system with no game service would never report its failures to
// the listener.
void GameCenter::init(const std::shared_ptr<HighscoreListener>& listener) {
    {
        CallbackLock::Scoped hold(callBackLock());
        mOpen.store(true);
    }
    HighscoreService::init(listener);
    if (!isSupported()) return;
    auto handler = std::make_shared<PlayerChangeHandler>();
    handler->setListener(listener);
    handler->setService(std::static_pointer_cast<GameCenter>(shared_from_this()));
    {
        std::lock_guard<std::mutex> hold(gHandlerLock);
        gPlayerChangeHandler = handler;
    }
    // The observer keeps only a weak reference, so the platform's registration does not prolong
    // the life of the handler or, through it, of the service.
    std::weak_ptr<PlayerChangeHandler> weak = handler;
    mObserverToken = mPlatform->addPlayerChangeObserver([weak] {
        if (auto h = weak.lock()) h->authenticationChanged();
    });
    startWatchdog();
}

// Works in a fixed order: detach the handler, remove the observer, empty the handler, close the
// open requests under the callback lock, and stop the watchdog last. The watchdog may be waiting
// for the callback lock inside complete, so it is stopped only after that lock has been released.
void GameCenter::shutDown() {
    HighscoreServiceThreaded::shutDown();
    if (isSupported()) {
        std::shared_ptr<PlayerChangeHandler> handler;
        {
            std::lock_guard<std::mutex> hold(gHandlerLock);
            // Takes the handler out only if it serves this object. If another service has been
            // initialised since, its handler stays in place.
            if (gPlayerChangeHandler && gPlayerChangeHandler->getService().get() == this)
                handler.swap(gPlayerChangeHandler);
        }
        // A notice in progress may be waiting for the callback lock, and removeObserver waits for it.
        if (callbacksHeldHere())
            debug::Debug::logOnce("online shutDown under lock",
                                  "online: shutDown called with the callback lock held; it may deadlock");
        if (mObserverToken) {
            mPlatform->removeObserver(mObserverToken);
            mObserverToken = 0;
        }
        if (handler) {
            handler->setListener(nullptr);
            handler->setService(nullptr);
        }
    }
    // Answers still on their way are dropped; what they hold is let go outside the lock.
    std::vector<std::shared_ptr<Request>> closed;
    std::vector<std::shared_ptr<GameCenter>> services;
    std::vector<std::shared_ptr<HighscoreListener>> listeners;
    {
        CallbackLock::Scoped hold(callBackLock());
        mOpen.store(false);
        {
            std::lock_guard<std::mutex> hold(mRequests->lock);
            for (auto& [id, r] : mRequests->open) closed.push_back(r);
            mRequests->open.clear();
        }
        // Marking each request finished makes a later platform answer return at the top of
        // complete. The references are moved into the vectors because the platform's callbacks may
        // still hold the requests themselves.
        for (auto& r : closed) {
            r->finished = true;
            services.push_back(std::move(r->service));
            listeners.push_back(std::move(r->listener));
        }
    }
    stopWatchdog();
}

// A new period applies to requests tracked from now on; deadlines already set stay as they are. An
// empty clock brings back the platform's clock.
void GameCenter::setWatchdog(int64_t ms, Clock clock) {
    std::lock_guard<std::mutex> hold(mRequests->lock);
    mRequests->period = ms;
    mRequests->clock = std::move(clock);
}

int GameCenter::openRequests() const {
    std::lock_guard<std::mutex> hold(mRequests->lock);
    return static_cast<int>(mRequests->open.size());
}

namespace {
// Expects the Requests lock held and returns with it held again, but lets go of it while
// answering. complete takes the callback lock and then, through forget, this same lock, so keeping
// it would block the thread on itself. The due requests are therefore collected and erased first.
// A deadline equal to now counts as due.
int expireOverdue(std::unique_lock<std::mutex>& held,
                  std::map<int32_t, std::shared_ptr<GameCenterRequest>>& open, int64_t now, int64_t period) {
    std::vector<std::shared_ptr<GameCenterRequest>> due;
    for (auto it = open.begin(); it != open.end();) {
        if (it->second->deadline <= now) {
            due.push_back(it->second);
            it = open.erase(it);
        } else {
            ++it;
        }
    }
    held.unlock();
    const Error timeout{ErrorCode::Timeout, core::msg("no answer within ", period, " ms")};
    for (auto& r : due) GameCenter::complete(r, &timeout, nullptr);
    held.lock();
    return static_cast<int>(due.size());
}
}  // namespace

int GameCenter::expireOverdueRequests() {
    std::unique_lock<std::mutex> held(mRequests->lock);
    return expireOverdue(held, mRequests->open, mRequests->now(), mRequests->period);
}

void GameCenter::startWatchdog() {
    {
        std::lock_guard<std::mutex> hold(mRequests->lock);
        mRequests->stop = false;
    }
    if (mWatchdog) return;
    // The thread holds only the open requests, never the service itself.
    std::shared_ptr<Requests> requests = mRequests;
    mWatchdog = platform::Thread::start("online-watchdog", [requests] {
        std::unique_lock<std::mutex> held(requests->lock);
        while (!requests->stop) {
            // With nothing open the thread sleeps without a time limit until track or stopWatchdog
            // notifies it. Otherwise it looks again after each wait, so an overdue request is
            // normally noticed within about 250 ms. An early wake-up does no harm, since only
            // deadlines decide what expires.
            if (requests->open.empty()) {
                requests->wake.wait(held);
                continue;
            }
            requests->wake.wait_for(held, std::chrono::milliseconds(kWatchdogLook));
            if (requests->stop) break;
            expireOverdue(held, requests->open, requests->now(), requests->period);
        }
    });
}

// The flag is set and the notice given under the lock, so the thread cannot miss them between
// testing stop and starting to wait. complete may drop the last reference to the service on the
// watchdog thread, and the destructor then runs there; the isCurrent test keeps the thread from
// waiting for itself.
void GameCenter::stopWatchdog() {
    {
        std::lock_guard<std::mutex> hold(mRequests->lock);
        mRequests->stop = true;
        mRequests->wake.notify_all();
    }
    if (mWatchdog && !mWatchdog->isCurrent()) mWatchdog->waitFinished(kWatchdogStopWait);
    mWatchdog.reset();
}

// Registers the request before anything can fail, so every path of a do-operation has something to
// close. The kinds passed in are 0 for posts, 1 for retrievals, 2 for sign-in and 3 for reset. The
// request owns the service until it is answered or dropped. With the default period, a request
// tracked at 1000 is due at 31000.
std::shared_ptr<GameCenter::Request> GameCenter::track(int32_t kind,
                                                       const std::shared_ptr<HighscoreListener>& listener,
                                                       int32_t messageID) {
    auto r = std::make_shared<Request>();
    r->kind = kind;
    r->messageID = messageID;
    r->service = std::static_pointer_cast<GameCenter>(shared_from_this());
    r->listener = listener;
    std::lock_guard<std::mutex> hold(mRequests->lock);
    r->deadline = mRequests->now() + mRequests->period;
    mRequests->open[messageID] = r;
    mRequests->wake.notify_all();
    return r;
}

void GameCenter::forget(int32_t messageID) {
    std::lock_guard<std::mutex> hold(mRequests->lock);
    mRequests->open.erase(messageID);
}

// Runs the listener's methods on the calling thread with the callback lock held. The error is read
// only during the call, so callers may pass the address of a local. An error wins over a result
// that came with it, and with neither an error nor a success function the listener hears percent
// 100 alone.
void GameCenter::complete(const std::shared_ptr<Request>& request, const Error* error,
                          const Success& success) {
    // Let go of outside the lock, after it (declared before it).
    std::shared_ptr<GameCenter> service;
    std::shared_ptr<HighscoreListener> listener;
    CallbackLock::Scoped hold(callBackLock());
    if (request->finished) return;  // answered already: by the watchdog, or dropped at shut-down
    request->finished = true;
    service.swap(request->service);
    listener.swap(request->listener);
    if (!service) return;
    service->forget(request->messageID);
    // A closed service has its request marked finished all the same, but the listener hears
    // nothing.
    if (!service->isOpen() || !listener) return;
    const int32_t id = request->messageID;
    listener->onProgress(request->kind, 100, nullptr, id);
    int32_t code = 0;
    if (error) {
        code = failureCode(request->kind);
        service->deviceLog(
            core::msg(platform::gameservice::errorName(error->code), ": ", error->description));
        listener->onFailure(code, nullptr, id);
    } else if (success) {
        success(*service, *listener);
    }
    debug::Debug::log(core::msg("online ", kindWord(request->kind), " id=", id, " done ", code,
                                " t=", platform::Clock::currentTimeMillis()));
}

void GameCenter::fail(const std::shared_ptr<Request>& request, const std::string& why) {
    const Error error{ErrorCode::InvalidParameter, why};
    complete(request, &error, nullptr);
}

void GameCenter::unsupported(const std::shared_ptr<Request>& request) {
    const Error none{ErrorCode::Unsupported, "no game service on this system"};
    complete(request, &none, nullptr);
}

// The cached post is removed only inside the success function. After a failure, a timeout or a
// shut-down the entry is left alone, even if the platform's approval arrives later.
void GameCenter::answerPost(const std::shared_ptr<Request>& request, int32_t messageID, const Error* error) {
    complete(request, error, [messageID](GameCenter& service, HighscoreListener&) {
        service.dequeueCacheEntries(messageID);
    });
}

void GameCenter::doPostHighScore(const std::shared_ptr<HighscoreListener>& listener,
                                 const std::shared_ptr<Highscore>& score, int32_t messageID) {
    auto r = track(0, listener, messageID);
    const std::string post = postIDText(takePostID(messageID));
    if (!isSupported()) return unsupported(r);
    const StringRef table = score->getTable();
    const std::optional<int64_t> value = postedValue(score->getScore());
    const StringRef player = score->getPlayer();
    if (!table) return fail(r, "a score post without a leaderboard");
    // Refuses NaN, infinities and values outside the 64-bit range. A fraction is no reason to
    // refuse: 1234.9 goes out as 1234. A score without a player passes the next check and is
    // posted for whoever is signed in.
    if (!value) return fail(r, core::msg("score ", score->getScore(), " is no 64-bit integer"));
    // The platform credits whoever is signed in when the post arrives.
    if (player && !sameText(player, getPlayerID())) return fail(r, "the score belongs to another player");
    mPlatform->reportScore(toPlatform(*table), *value, post,
                           [r, messageID](const Error* error) { answerPost(r, messageID, error); });
}

void GameCenter::doPostAchievement(const std::shared_ptr<HighscoreListener>& listener,
                                   const std::shared_ptr<Achievement>& achievement, int32_t messageID) {
    auto r = track(0, listener, messageID);
    const std::string post = postIDText(takePostID(messageID));
    if (!isSupported()) return unsupported(r);
    const StringRef desc = achievement->getDesc();
    const float completion = achievement->getCompletion();
    deviceLog(desc ? toPlatform(*desc) : "(no identifier)");
    if (!desc) return fail(r, "an achievement post without an identifier");
    if (!std::isfinite(completion)) return fail(r, "an achievement completion that is no number");
    mPlatform->reportAchievement(toPlatform(*desc), static_cast<double>(completion), post,
                                 [r, messageID](const Error* error) { answerPost(r, messageID, error); });
}

// Slot 0 of the result is kept for the local player's own score and stays empty when the platform
// gives none; the list follows from slot 1. Three listed scores thus make an array of four. A
// missing list without an error still reaches the listener, with slot 0 alone.
void GameCenter::doRetrieveHighscore(int32_t tag, const std::shared_ptr<HighscoreListener>& listener,
                                     const StringRef& table, int32_t first, int32_t count, int32_t scope,
                                     int32_t messageID) {
    auto r = track(1, listener, messageID);
    if (!isSupported()) return unsupported(r);
    if (!table) return fail(r, "a leaderboard request without a leaderboard");
    const std::string category = toPlatform(*table);
    mPlatform->loadScores(category, timeScope(scope), first, count,
                          [r, tag, category](const std::vector<platform::gameservice::Score>* list,
                                             const platform::gameservice::Score* local, const Error* error) {
                              complete(r, error, [&](GameCenter&, HighscoreListener& l) {
                                  const StringRef answered = fromPlatform(category);
                                  auto convert = [&](const platform::gameservice::Score& s) {
                                      return std::make_shared<Highscore>(fromPlatform(s.playerId), answered,
                                                                         static_cast<float>(s.value), s.rank);
                                  };
                                  const std::size_t n = list ? list->size() : 0;
                                  auto scores = core::newArray<std::shared_ptr<Highscore>>(n + 1);
                                  if (local) (*scores)[0] = convert(*local);
                                  for (std::size_t i = 0; i < n; i++)
                                      (*scores)[static_cast<int64_t>(i + 1)] = convert((*list)[i]);
                                  l.onHighscoreRetrieved(tag, answered, scores);
                              });
                          });
}

// The array keeps the platform's positions: an entry that is missing or has no identifier leaves
// its slot empty, so the listener must expect gaps. If there is neither a list nor an error, the
// listener gets percent 100 and no result.
void GameCenter::doRetrieveAchievements(const std::shared_ptr<HighscoreListener>& listener,
                                        int32_t messageID) {
    auto r = track(1, listener, messageID);
    if (!isSupported()) return unsupported(r);
    mPlatform->loadAchievements(
        [r](const std::vector<std::optional<platform::gameservice::AchievementInfo>>* list,
            const Error* error) {
            complete(r, error, [&](GameCenter&, HighscoreListener& l) {
                if (!list) return;
                auto achievements = core::newArray<std::shared_ptr<Achievement>>(list->size());
                for (std::size_t i = 0; i < list->size(); i++) {
                    const auto& a = (*list)[i];
                    if (a && a->identifier)
                        (*achievements)[static_cast<int64_t>(i)] = std::make_shared<Achievement>(
                            -1, fromPlatform(*a->identifier), static_cast<float>(a->percent));
                }
                l.onAchievementsRetrieved(achievements);
            });
        });
}

// onReset is reached only through the success function, so a failed or timed-out reset ends in
// onFailure instead.
void GameCenter::doReset(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    auto r = track(3, listener, messageID);
    if (!isSupported()) return unsupported(r);
    mPlatform->resetAchievements([r](const Error* error) {
        complete(r, error, [](GameCenter&, HighscoreListener& l) { l.onReset(); });
    });
}

// The request is answered later from the main thread. If the player takes longer than the
// watchdog's period, it fails as timed out and the eventual answer is ignored. A supported service
// without a handler, as before init, is closed as unsupported too.
void GameCenter::doLogin(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    auto r = track(2, listener, messageID);
    // Without a game service the sign-in is closed as failed instead of staying open for ever.
    const std::shared_ptr<PlayerChangeHandler> handler = isSupported() ? playerChangeHandler() : nullptr;
    if (!handler) return unsupported(r);
    handler->authenticateInMainThread(r);
}

}  // namespace connected::gamecenter
