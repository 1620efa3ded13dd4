/*
 * Plays the game service inside the process, over a local store. submit numbers a request, picks
 * its fault and, unless it is refused or fails there, passes it to the single worker thread, where
 * apply runs it against the store; deliver then sends the answer to a callback thread. Delays and
 * timeouts wait on a timer thread, manual mode parks answers until release, and a hang parks the
 * request itself until releaseHung. mLock guards the player, the fault plan and the parked
 * requests; timers and observers have their own locks. close stops the timer, the worker and the
 * callbacks in that order.
 */
#include "platform/gameservice/LocalGameService.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>

#include "base/Format.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"
#include "platform/gameservice/Names.h"
#include "platform/gameservice/Store.h"

namespace platform::gameservice {

namespace {

constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

// Milliseconds of the last local midnight at or before ms.
int64_t localMidnight(int64_t ms) {
    // Rounds down before 1970 too, where plain division would round towards zero: -1 ms gives
    // second -1, and so does -1000 ms.
    time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    struct tm local {};
    localtime_r(&seconds, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether summer time holds at midnight, which can differ from the hour
    // given on the day of a change.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local)) * 1000;
}

const char* onName(LocalGameService::On on) {
    switch (on) {
        case LocalGameService::On::Callback:
            return "callback";
        case LocalGameService::On::Main:
            return "main";
        case LocalGameService::On::Caller:
            return "caller";
    }
    return "?";
}

// Matches the words exactly, in lower case; out is left alone when the text is none of them.
bool parseBool(const std::string& key, const std::string& text, bool& out, std::string& error) {
    if (text == "yes" || text == "true" || text == "on" || text == "1") {
        out = true;
        return true;
    }
    if (text == "no" || text == "false" || text == "off" || text == "0") {
        out = false;
        return true;
    }
    error = core::msg("settings: ", key, " = ", text, ": expected yes or no");
    return false;
}

}  // namespace

// A request on its way: the operation to apply on the worker and the caller's completion.
struct LocalGameService::Request {
    // Set in submit; 0 until then.
    uint64_t seq = 0;
    int64_t at = 0;  // when it was asked; delays and timeouts count from here
    // Has no default, so each operation sets it before submit, which picks the fault by it.
    OpKind kind;
    // Stays Ok for a request that submit refuses, as the fault plan is not asked then.
    Fault fault;
    // Worker: applies the operation; an error when it was not applied or the answer failed.
    std::function<std::optional<Error>(Store& store)> apply;
    // Calls the caller's completion with the error, or with what apply found.
    std::function<void(const Error* error)> finish;
};

// An answer waiting for release() in manual mode; an empty error means success.
struct LocalGameService::Held {
    std::shared_ptr<Request> request;
    std::optional<Error> error;
};

struct LocalGameService::Observer {
    std::function<void()> fn;
    // Holds one entry for each call, so a thread that changes the player again from inside fn is
    // listed twice.
    std::vector<std::thread::id> running;  // threads calling fn right now
};

// Completions handed to the main-thread queue may run after the service is gone; they run only
// while the service is alive, and its destructor waits for those in progress.
struct LocalGameService::Lifeline {
    // Completions take it shared and can run side by side; close takes it exclusively and so waits
    // for them.
    std::shared_mutex lock;
    bool alive = true;
};

// N threads running posted tasks (in order when N is 1). Stopping drops what is still queued.
class LocalGameService::Threads {
  public:
    // Several threads get numbered names, such as gameservice-callback-0; a single one keeps the
    // plain name.
    Threads(const std::string& name, int count) {
        for (int i = 0; i < count; i++)
            mThreads.push_back(Thread::start(count == 1 ? name : core::msg(name, "-", i), [this] { run(); }));
    }
    ~Threads() { stop(); }
    void post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mLock);
        // After stop a task is dropped without a word, so whoever waits for its result must not
        // count on it.
        if (mStop) return;
        mQueue.push_back(std::move(task));
        mWake.notify_one();
    }
    void stop() {
        // The dropped tasks are destroyed after the lock is released, since what they captured may
        // run destructors of the caller's.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStop = true;
            dropped.swap(mQueue);
            mWake.notify_all();
        }
        for (auto& t : mThreads) t->waitFinished(-1);
    }
    bool isOwnThread() const {
        for (auto& t : mThreads)
            if (t->isCurrent()) return true;
        return false;
    }

  private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mWake.wait(lock, [&] { return mStop || !mQueue.empty(); });
                // Tested before the queue, so waiting tasks are left alone after stop while a task
                // already running is finished.
                if (mStop) return;
                task = std::move(mQueue.front());
                mQueue.pop_front();
            }
            // A task that throws costs only itself; the thread goes on to the next one.
            try {
                task();
            } catch (const std::exception& e) {
                platform::log::write(core::msg("gameservice: a task failed: ", e.what()));
            }
        }
    }
    std::mutex mLock;
    std::condition_variable mWake;
    bool mStop = false;
    std::deque<std::function<void()>> mQueue;
    // Filled in the constructor and not changed afterwards, which is why isOwnThread reads it
    // without the lock.
    std::vector<std::shared_ptr<Thread>> mThreads;
};

// Works on a copy and assigns out only at the end, so a bad setting leaves the caller's
// configuration untouched. A missing key keeps the default.
bool LocalGameServiceConfig::fromSettings(LocalGameServiceConfig& out, std::string& error) {
    LocalGameServiceConfig c;
    c.databasePath = DataFolder::dataDir() + "/gameservice.db";
    auto value = [](const char* key) { return Bundle::infoValue(key); };
    if (auto v = value("GameServicePresent"); v && !parseBool("GameServicePresent", *v, c.present, error))
        return false;
    if (auto v = value("GameServiceSystemVersion")) c.systemVersion = *v;
    if (auto v = value("GameServicePlayerID")) c.playerId = *v;
    if (auto v = value("GameServicePlayerAlias")) c.playerAlias = *v;
    if (auto v = value("GameServiceSignIn")) {
        if (*v == "accept")
            c.signIn = SignInAnswer::Accept;
        else if (*v == "decline")
            c.signIn = SignInAnswer::Decline;
        else if (*v == "fail")
            c.signIn = SignInAnswer::Fail;
        else if (*v == "hang")
            c.signIn = SignInAnswer::Hang;
        else {
            error =
                core::msg("settings: GameServiceSignIn = ", *v, ": expected accept, decline, fail or hang");
            return false;
        }
    }
    if (auto v = value("GameServiceStrict"); v && !parseBool("GameServiceStrict", *v, c.strict, error))
        return false;
    if (auto v = value("GameServiceFaults")) c.faults = *v;
    // Read after the setting so that the environment wins; a variable set to an empty text turns
    // the faults of the settings off.
    if (const char* env = std::getenv("VORTANA_GAMESERVICE_FAULTS")) c.faults = env;
    if (auto v = value("GameServiceEventLog")) c.eventLogPath = *v;
    if (auto v = value("GameServiceCallbackThreads")) {
        char* end = nullptr;
        long n = std::strtol(v->c_str(), &end, 10);
        // The end pointer refuses text such as "8x", and a number too large for long is clamped by
        // strtol and then fails the upper bound.
        if (v->empty() || *end != '\0' || n < 1 || n > 64) {
            error = core::msg("settings: GameServiceCallbackThreads = ", *v, ": expected 1 to 64");
            return false;
        }
        c.callbackThreads = static_cast<int>(n);
    }
    // The dot is added here because the constructor simply joins prefix and key:
    // "com.example.game" and "first" give "com.example.game.first".
    if (auto id = value("CFBundleIdentifier")) c.achievementPrefix = *id + ".";
    // The plan is thrown away; parsing it here turns a bad rule into a settings error instead of
    // an exception from the constructor.
    try {
        FaultPlan::parse(c.faults);
    } catch (const BadFaultText& e) {
        error = core::msg("settings: GameServiceFaults: ", e.what());
        return false;
    }
    if (c.playerId.empty()) {
        error = "settings: GameServicePlayerID must not be empty";
        return false;
    }
    out = std::move(c);
    return true;
}

// Throws BadFaultText when a configuration built in code holds a bad rule; fromSettings has
// checked its own already.
LocalGameService::LocalGameService(LocalGameServiceConfig config)
    : mConfig(std::move(config)),
      mFaults(FaultPlan::parse(mConfig.faults)),
      mSignIn(mConfig.signIn),
      mSignInPlayer(mConfig.playerId),
      mLifeline(std::make_shared<Lifeline>()) {
    if (!mConfig.eventLogPath.empty()) {
        std::string error;
        // An event log that cannot be opened is reported, and the service starts without the file.
        if (!mEvents.open(mConfig.eventLogPath, error)) platform::log::write("gameservice: " + error);
    }
    try {
        if (mConfig.databasePath != ":memory:") {
            std::filesystem::path dir = std::filesystem::path(mConfig.databasePath).parent_path();
            std::error_code ec;
            // With ec the call does not throw, and its result is ignored: whether the store opens
            // is what counts.
            if (!dir.empty()) std::filesystem::create_directories(dir, ec);
        }
        mStore = Store::open(mConfig.databasePath);
        std::vector<std::string> identifiers;
        // Without a prefix no achievement identifiers are handed to the store as known.
        if (!mConfig.achievementPrefix.empty())
            for (const auto& key : knownAchievementKeys())
                identifiers.push_back(mConfig.achievementPrefix + key);
        mStore->setKnown(knownCategories(), identifiers);
        // The player of the stored session is taken over, so the service can be authenticated
        // before the first authenticate call.
        mPlayer = mStore->sessionPlayer();
        if (mFaults.readOnly) mStore->setReadOnly(true);
    } catch (const StoreError& e) {
        platform::log::write(core::msg("gameservice: ", e.what(), "; every operation fails"));
        // An empty mStore is the mark of a failed open: apply answers StoreFailure and
        // changePlayer returns false.
        mStore.reset();
    }
    // Repeats the bounds of fromSettings for configurations that were filled in by code.
    int callbacks = std::clamp(mConfig.callbackThreads, 1, 64);
    // One thread makes the operations run in the order they were posted and leaves the store with
    // a single user, so it needs no lock here.
    mWorker = std::make_unique<Threads>("gameservice-worker", 1);
    mCallbacks = std::make_unique<Threads>("gameservice-callback", callbacks);
    // Started last because its functions hand answers to mCallbacks.
    mTimer = Thread::start("gameservice-timer", [this] { timerLoop(); });
}

LocalGameService::~LocalGameService() { close(); }

// Shuts down from the source of answers to their end. It must not be called from inside a
// completion, because it waits for completions in progress and would wait for itself.
void LocalGameService::close() {
    std::vector<std::shared_ptr<Request>> hung;
    std::map<uint64_t, std::shared_ptr<Held>> held;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A second call, such as the destructor's after an explicit close, returns at once. The
        // flag also makes submit, deliver, release and releaseHung do nothing from here on.
        if (mClosing) return;
        mClosing = true;
    }
    {
        // The flag is set under the timer's lock so that the loop cannot miss the wake between its
        // test and its wait.
        std::lock_guard<std::mutex> lock(mTimerLock);
        mTimerStop = true;
        mTimerWake.notify_all();
    }
    mTimer->waitFinished(-1);
    // The operation in progress finishes; those still queued are dropped.
    mWorker->stop();
    {
        std::lock_guard<std::mutex> lock(mLock);
        hung.swap(mHung);
        held.swap(mHeld);
    }
    // Parked requests are only logged as dropped; their completions are not called.
    for (auto& r : hung) event(JsonLine().num("seq", static_cast<int64_t>(r->seq)).str("event", "dropped"));
    for (auto& h : held) event(JsonLine().num("seq", static_cast<int64_t>(h.first)).str("event", "dropped"));
    mCallbacks->stop();
    {
        // Waits for completions running on the main thread or in a caller of release. One that
        // comes later finds alive false and returns.
        std::unique_lock<std::shared_mutex> lock(mLifeline->lock);
        mLifeline->alive = false;
    }
    mTimers.clear();
    // After construction the store is used only by tasks of the worker, which has ended by now.
    mStore.reset();
}

// submit calls this with mLock held and timerLoop with mTimerLock held, so an injected clock must
// not call back into methods that take them.
int64_t LocalGameService::now() const { return mConfig.clock ? mConfig.clock() : Clock::currentTimeMillis(); }

void LocalGameService::event(JsonLine line) { mEvents.write(line); }

bool LocalGameService::isPresent() const { return mConfig.present; }
std::string LocalGameService::systemVersion() const { return mConfig.systemVersion; }

bool LocalGameService::isAuthenticated() const {
    // The worker replaces mPlayer while other threads ask for it.
    std::lock_guard<std::mutex> lock(mLock);
    return mConfig.present && mPlayer.has_value();
}

std::optional<std::string> LocalGameService::playerId() const {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mConfig.present) return std::nullopt;
    return mPlayer;
}

// Called from inside apply, so the player is the one signed in when the operation runs, not when
// it was asked. A score reported right after authenticate, before that is answered, thus finds the
// new player.
std::optional<Error> LocalGameService::needPlayer(std::string& player) const {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mPlayer) return Error{ErrorCode::NotAuthenticated, "no player is signed in"};
    player = *mPlayer;
    return std::nullopt;
}

// Takes in every operation: under mLock it gives the number, the time and the fault, then logs the
// request and sends it on its way. The fields are the operation's own and follow the common ones
// in the log line.
void LocalGameService::submit(std::shared_ptr<Request> request, JsonLine fields) {
    std::optional<Error> refused;
    bool hang = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A request made during shutdown is dropped without a completion.
        if (mClosing) return;
        request->seq = ++mSeq;
        request->at = now();
        // An absent service comes before offline, and both before the fault plan, so a refused
        // request does not use up a count such as failNext(2).
        if (!mConfig.present) {
            refused = Error{ErrorCode::Unsupported, "no game service on this system"};
        } else if (mFaults.offline) {
            refused = Error{ErrorCode::Communications, "offline"};
        } else {
            request->fault = mFaults.decide(request->kind);
            // A sign-in answer of Hang acts as a hang fault, but a fault from the plan takes
            // precedence.
            if (request->kind == OpKind::Authenticate && mSignIn == SignInAnswer::Hang &&
                request->fault.type == Fault::Ok)
                request->fault.type = Fault::Hang;
        }
        hang = !refused && request->fault.type == Fault::Hang;
        // Added under the same lock that tested mClosing, so close cannot miss it.
        if (hang) mHung.push_back(request);
    }
    const auto seq = static_cast<int64_t>(request->seq);
    // Both lines are written before the request is handed on, so outside of hangs they come before
    // its completion in the log.
    event(JsonLine()
              .num("t", now())
              .num("seq", seq)
              .str("event", "request")
              .str("op", opName(request->kind))
              .append(fields));
    event(JsonLine()
              .num("t", now())
              .num("seq", seq)
              .str("event", "fault")
              .str("fault", refused ? (refused->code == ErrorCode::Unsupported ? "absent" : "offline")
                                    : request->fault.text()));
    if (hang) return;
    if (refused) {
        // Refusals also take the way through deliver, which keeps the answer out of the request
        // call and lets manual mode hold it.
        deliver(request, std::move(refused));
        return;
    }
    switch (request->fault.type) {
        case Fault::Fail:
            deliver(request, Error{request->fault.code, "injected failure"});
            return;
        case Fault::Timeout:
            // The operation is not applied. Time counts from the request: asked at 1000 with
            // timeout(3000), it is answered at 4000.
            at(request->at + request->fault.ms, [this, request] {
                deliver(request, Error{ErrorCode::Timeout, "the request timed out"});
            });
            return;
        // Ok, Delay and FailAfterApply all apply the operation first; apply() deals with the
        // difference.
        default:
            mWorker->post([this, request] { apply(request); });
    }
}

// Runs on the worker, for new requests and for released hangs alike, and turns a StoreError into
// an answer so that the caller still hears back.
void LocalGameService::apply(const std::shared_ptr<Request>& request) {
    std::optional<Error> error;
    if (!mStore) {
        error = Error{ErrorCode::StoreFailure, "the database could not be opened"};
    } else {
        try {
            error = request->apply(*mStore);
        } catch (const StoreError& e) {
            error = Error{ErrorCode::StoreFailure, e.what()};
        }
    }
    // An error of the operation itself is kept; the injected one replaces only a success.
    if (!error && request->fault.type == Fault::FailAfterApply)
        error = Error{request->fault.code, "injected failure after the operation was applied"};
    if (request->fault.type == Fault::Delay) {
        // The delay includes the time spent in the queue: asked at 1000 with delay(200) and
        // applied at 1050, the answer is due at 1200. If that has passed, the timer runs it at
        // once.
        at(request->at + request->fault.ms, [this, request, error] { deliver(request, error); });
        return;
    }
    deliver(request, std::move(error));
}

// Builds the last step of a request without running it, so the caller can choose the thread.
std::function<void()> LocalGameService::completion(std::shared_ptr<Request> request,
                                                   std::optional<Error> error, On on) {
    // Shares ownership of the lifeline, as the function may sit in the main-thread queue longer
    // than the service exists.
    return [this, request = std::move(request), error = std::move(error), on, life = mLifeline] {
        std::shared_lock<std::shared_mutex> lock(life->lock);
        // Must come before anything that uses this, which may be gone when alive is false.
        if (!life->alive) return;
        JsonLine line;
        line.num("t", now()).num("seq", static_cast<int64_t>(request->seq)).str("event", "complete");
        line.str("op", opName(request->kind));
        if (error)
            line.str("error", errorName(error->code));
        else
            line.null("error");
        // Logged before the caller is told, so requests it makes from its completion come later in
        // the log.
        event(line.str("on", onName(on)));
        // The shared lock is still held here, which is what makes close wait for the caller's
        // code.
        request->finish(error ? &*error : nullptr);
    };
}

// Manual mode is looked up when the answer is ready, not when the request was made, so switching
// it on also catches requests under way.
void LocalGameService::deliver(const std::shared_ptr<Request>& request, std::optional<Error> error) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The answer is dropped, since close has taken or is about to take the parked ones.
        if (mClosing) return;
        if (mFaults.manual) {
            // Kept with its answer; release() decides when and where it runs.
            mHeld[request->seq] = std::make_shared<Held>(Held{request, std::move(error)});
            return;
        }
    }
    mCallbacks->post(completion(request, std::move(error), On::Callback));
}

// dueMs is on the scale of now(), so an injected clock governs it. After close has begun, fn is
// dropped.
void LocalGameService::at(int64_t dueMs, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mTimerLock);
    if (mTimerStop) return;
    mTimers.emplace(dueMs, std::move(fn));
    // The new entry may be due before the one the loop is waiting for.
    mTimerWake.notify_all();
}

// To be called after an injected clock was moved. Taking the lock keeps the wake from falling
// between the loop's reading of the clock and its wait.
void LocalGameService::clockAdvanced() {
    std::lock_guard<std::mutex> lock(mTimerLock);
    mTimerWake.notify_all();
}

// Looks at the earliest entry afresh after every wake, so early or needless wakes do no harm.
void LocalGameService::timerLoop() {
    std::unique_lock<std::mutex> lock(mTimerLock);
    while (!mTimerStop) {
        if (mTimers.empty()) {
            mTimerWake.wait(lock);
            continue;
        }
        auto first = mTimers.begin();
        const int64_t wait = first->first - now();
        if (wait > 0) {
            // An injected clock may jump: clockAdvanced wakes this wait early.
            mTimerWake.wait_for(lock, std::chrono::milliseconds(wait));
            continue;
        }
        // Moved out before the entry is erased, and run without the lock so that at() and close()
        // are not held up by it.
        std::function<void()> fn = std::move(first->second);
        mTimers.erase(first);
        lock.unlock();
        fn();
        lock.lock();
    }
}

void LocalGameService::authenticate(Done done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::Authenticate;
    // Runs on the worker. The sign-in answer is read now, so a setSignInAnswer made while the
    // request was queued or hung still counts.
    r->apply = [this](Store& store) -> std::optional<Error> {
        SignInAnswer answer;
        std::string player;
        bool changed;
        {
            std::lock_guard<std::mutex> lock(mLock);
            answer = mSignIn;
            player = mSignInPlayer;
            // Having no player also counts as different from the one about to sign in.
            changed = mPlayer != player;
        }
        switch (answer) {
            case SignInAnswer::Decline:
                return Error{ErrorCode::Cancelled, "the player declined the sign-in"};
            case SignInAnswer::Fail:
                return Error{ErrorCode::Communications, "the sign-in failed"};
            case SignInAnswer::Accept:
            case SignInAnswer::Hang:
                break;  // a released hang signs in
        }
        // Signing in the player who is signed in already succeeds without a store write or a
        // notification.
        if (changed) {
            // The alias is known only for the configured player. The store goes first: if it
            // throws, mPlayer keeps its old value.
            store.setSession(player, player == mConfig.playerId ? mConfig.playerAlias : "", now());
            {
                std::lock_guard<std::mutex> lock(mLock);
                mPlayer = player;
            }
            event(JsonLine()
                      .num("t", now())
                      .str("event", "player")
                      .str("player", player)
                      .str("by", "authenticate"));
            // Observers run here on the worker, before the answer to authenticate is delivered, so
            // a slow one holds up later operations.
            notifyPlayerChanged();
        }
        return std::nullopt;
    };
    r->finish = [done = std::move(done)](const Error* error) { done(error); };
    submit(r, JsonLine());
}

// Leaves a trace of a post whose id was taken before, as its answer looks like any other success.
void LocalGameService::repeated(const Request& request, const std::string& postId) {
    event(JsonLine()
              .num("t", now())
              .num("seq", static_cast<int64_t>(request.seq))
              .str("event", "repeat")
              .str("post", postId));
}

void LocalGameService::reportScore(std::string category, int64_t value, std::string postId, Done done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::ReportScore;
    JsonLine fields;
    // Filled before category and postId are moved into apply below.
    fields.str("category", category).num("value", value);
    if (!postId.empty()) fields.str("post", postId);
    // The request owns apply, so apply holds it by a plain pointer.
    r->apply = [this, self = r.get(), category = std::move(category), value,
                postId = std::move(postId)](Store& store) -> std::optional<Error> {
        std::string player;
        // The player is checked before the category, so without a sign-in the answer is
        // NotAuthenticated whatever the category.
        if (auto e = needPlayer(player)) return e;
        if (mConfig.strict && !store.isKnown("category", category))
            return Error{ErrorCode::InvalidParameter, "unknown leaderboard category"};
        // False means the post id was taken already; the request is logged as repeated and still
        // answered as a success.
        if (!store.addScore(category, player, value, now(), postId)) repeated(*self, postId);
        return std::nullopt;
    };
    r->finish = [done = std::move(done)](const Error* error) { done(error); };
    submit(r, std::move(fields));
}

void LocalGameService::loadScores(std::string category, TimeScope scope, int first, int count,
                                  ScoresDone done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::LoadScores;
    // Shared by apply, which fills it on the worker, and finish, which reads it afterwards; they
    // do not overlap, so it has no lock.
    auto board = std::make_shared<Store::Board>();
    JsonLine fields;
    fields.str("category", category);
    fields.num("scope", static_cast<int>(scope)).num("first", first).num("count", count);
    r->apply = [this, board, category = std::move(category), scope, first,
                count](Store& store) -> std::optional<Error> {
        std::string player;
        if (auto e = needPlayer(player)) return e;
        if (mConfig.strict && !store.isKnown("category", category))
            return Error{ErrorCode::InvalidParameter, "unknown leaderboard category"};
        // A count of 0 is allowed, while ranks start at 1.
        if (first < 1 || count < 0) return Error{ErrorCode::InvalidParameter, "bad range"};
        const int64_t t = now();
        // The lowest value stands for all time, as no score can be older.
        int64_t since = std::numeric_limits<int64_t>::min();
        if (scope == TimeScope::Today)
            since = localMidnight(t);
        else if (scope == TimeScope::Week)
            since = t - 7 * kDayMs;
        *board = store.loadScores(category, since, first, count, player);
        return std::nullopt;
    };
    r->finish = [board, done = std::move(done)](const Error* error) {
        if (error) {
            done(nullptr, nullptr, error);
            return;
        }
        // The pointers lead into board, which lives as long as the request, so the caller must
        // copy what it wants to keep.
        done(board->page.empty() ? nullptr : &board->page, board->local ? &*board->local : nullptr, nullptr);
    };
    submit(r, std::move(fields));
}

void LocalGameService::reportAchievement(std::string identifier, double percent, std::string postId,
                                         Done done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::ReportAchievement;
    JsonLine fields;
    fields.str("identifier", identifier);
    // The log shows the percent as it was asked, before it is clamped; NaN appears as null.
    fields.real("percent", percent);
    if (!postId.empty()) fields.str("post", postId);
    r->apply = [this, self = r.get(), identifier = std::move(identifier), percent,
                postId = std::move(postId)](Store& store) -> std::optional<Error> {
        std::string player;
        if (auto e = needPlayer(player)) return e;
        if (mConfig.strict && !store.isKnown("achievement", identifier))
            return Error{ErrorCode::InvalidParameter, "unknown achievement identifier"};
        // clamp would let NaN through, so it has to be refused first.
        if (std::isnan(percent)) return Error{ErrorCode::InvalidParameter, "percent is not a number"};
        // Values out of range are not an error: 120 is passed on as 100 and -5 as 0.
        if (!store.reportAchievement(player, identifier, std::clamp(percent, 0.0, 100.0), now(), postId))
            repeated(*self, postId);
        return std::nullopt;
    };
    r->finish = [done = std::move(done)](const Error* error) { done(error); };
    submit(r, std::move(fields));
}

void LocalGameService::loadAchievements(AchievementsDone done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::LoadAchievements;
    // Filled by apply and read by finish, like the board in loadScores.
    auto list = std::make_shared<std::vector<std::optional<AchievementInfo>>>();
    r->apply = [this, list](Store& store) -> std::optional<Error> {
        std::string player;
        if (auto e = needPlayer(player)) return e;
        for (auto& a : store.achievements(player)) list->push_back(std::move(a));
        return std::nullopt;
    };
    r->finish = [list, done = std::move(done)](const Error* error) {
        // An empty list is given as null, the same as on an error; only the error argument tells
        // them apart.
        done(error || list->empty() ? nullptr : list.get(), error);
    };
    submit(r, JsonLine());
}

void LocalGameService::resetAchievements(Done done) {
    auto r = std::make_shared<Request>();
    r->kind = OpKind::ResetAchievements;
    r->apply = [this](Store& store) -> std::optional<Error> {
        std::string player;
        if (auto e = needPlayer(player)) return e;
        store.resetAchievements(player);
        return std::nullopt;
    };
    r->finish = [done = std::move(done)](const Error* error) { done(error); };
    submit(r, JsonLine());
}

// An observer added while a change is being announced is first called at the next change.
uint64_t LocalGameService::addPlayerChangeObserver(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mObserverLock);
    const uint64_t token = mNextObserver++;
    mObservers[token] = std::make_shared<Observer>(Observer{std::move(fn), {}});
    return token;
}

void LocalGameService::removeObserver(uint64_t token) {
    std::unique_lock<std::mutex> lock(mObserverLock);
    auto it = mObservers.find(token);
    if (it == mObservers.end()) return;
    // Keeps the observer alive after it leaves the map, because the wait below still reads its
    // running list.
    std::shared_ptr<Observer> o = it->second;
    mObservers.erase(it);
    // A call on this very thread (the observer removing itself) cannot be waited for.
    const auto self = std::this_thread::get_id();
    // Waits until no other thread is inside fn; notifyPlayerChanged signals after each call.
    mObserverDone.wait(lock, [&] {
        return std::all_of(o->running.begin(), o->running.end(), [&](auto id) { return id == self; });
    });
}

// Runs on the thread that changed the player and calls the observers without mObserverLock, so
// they may add or remove observers themselves.
void LocalGameService::notifyPlayerChanged() {
    const auto self = std::this_thread::get_id();
    std::vector<std::shared_ptr<Observer>> calling;
    {
        std::lock_guard<std::mutex> lock(mObserverLock);
        for (auto& [token, o] : mObservers) {
            // All are marked before the first is called, so a removal on another thread also waits
            // for an observer whose turn is still to come.
            o->running.push_back(self);
            calling.push_back(o);
        }
    }
    for (auto& o : calling) {
        // Without the catch an exception would skip the unmarking below and leave removeObserver
        // waiting.
        try {
            o->fn();
        } catch (const std::exception& e) {
            platform::log::write(core::msg("gameservice: a player-change observer failed: ", e.what()));
        }
        std::lock_guard<std::mutex> lock(mObserverLock);
        // Takes out one entry only, so an outer call on this same thread stays marked.
        o->running.erase(std::find(o->running.begin(), o->running.end(), self));
        mObserverDone.notify_all();
    }
}

void LocalGameService::dispatchMain(std::function<void()> fn) {
    if (!MainQueue::post(std::move(fn))) platform::log::write("gameservice: the main-thread queue is closed");
}

void LocalGameService::log(const std::string& text) { platform::log::write("gameservice: " + text); }

// The common way of signIn, switchTo and signOut; no player means signing out. The change runs as
// a worker task, so operations asked before it still count for the old player, and the caller
// waits for it.
bool LocalGameService::changePlayer(const std::optional<std::string>& player, const std::string& alias,
                                    const char* by) {
    bool ok = false;
    bool changed = false;
    auto job = [&] {
        if (!mStore) return;
        try {
            {
                std::lock_guard<std::mutex> lock(mLock);
                changed = mPlayer != player;
            }
            // Stored before mPlayer changes, so a refusal by the store leaves the old player
            // signed in.
            mStore->setSession(player, alias, now());
            std::lock_guard<std::mutex> lock(mLock);
            mPlayer = player;
            ok = true;
        } catch (const StoreError& e) {
            platform::log::write(core::msg("gameservice: ", e.what()));
        }
    };
    // An observer called from authenticate may get here on the worker, where waiting for a posted
    // task would block the thread that has to run it.
    if (isWorkerThread()) {
        job();
    } else {
        std::promise<void> ran;
        auto finished = ran.get_future();
        // Capturing the locals by reference works because this function does not return before the
        // task has run.
        mWorker->post([&] {
            job();
            ran.set_value();
        });
        finished.wait();
    }
    if (!ok) return false;
    JsonLine line;
    line.num("t", now()).str("event", "player");
    if (player)
        line.str("player", *player);
    else
        line.null("player");
    event(line.str("by", by));
    // Runs on the calling thread, not on the worker, and only for a real change; the event above
    // is logged even when the player stays the same.
    if (changed) notifyPlayerChanged();
    return true;
}

bool LocalGameService::signIn(const std::string& player, const std::string& alias) {
    return changePlayer(player, alias, "signIn");
}
bool LocalGameService::switchTo(const std::string& player, const std::string& alias) {
    return changePlayer(player, alias, "switchTo");
}
bool LocalGameService::signOut() { return changePlayer(std::nullopt, "", "signOut"); }

// Without a player the one set before stays in place for the next sign-in.
void LocalGameService::setSignInAnswer(SignInAnswer answer, std::optional<std::string> player) {
    std::lock_guard<std::mutex> lock(mLock);
    mSignIn = answer;
    if (player) mSignInPlayer = *player;
}

void LocalGameService::setFaults(const std::string& text) {
    // Parsed before the lock is taken, so a bad text throws and the old plan stays.
    FaultPlan plan = FaultPlan::parse(text);
    bool readOnly;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Replaces the whole plan: offline, readonly and manual are switched off unless the new
        // text names them, and counts and seed start afresh.
        mFaults = std::move(plan);
        readOnly = mFaults.readOnly;
    }
    // Called after mLock is released, because it takes that lock itself.
    setReadOnlyStore(readOnly);
}

// Throws BadFaultText for a time out of range, as FaultPlan::set does, and then changes nothing.
void LocalGameService::setFault(std::optional<OpKind> kind, FaultRule rule) {
    std::lock_guard<std::mutex> lock(mLock);
    mFaults.set(kind, rule);
}

// Holds for requests made from now on; those already submitted go on.
void LocalGameService::setOffline(bool offline) {
    std::lock_guard<std::mutex> lock(mLock);
    mFaults.offline = offline;
}

void LocalGameService::setReadOnlyStore(bool readOnly) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFaults.readOnly = readOnly;
    }
    // In order with the operations: what was asked before still writes.
    std::promise<void> ran;
    auto finished = ran.get_future();
    auto job = [this, readOnly] {
        try {
            if (mStore) mStore->setReadOnly(readOnly);
        } catch (const StoreError& e) {
            platform::log::write(core::msg("gameservice: ", e.what()));
        }
    };
    // On the worker the change is made directly, as waiting for a posted task there would not end.
    if (isWorkerThread()) {
        job();
        return;
    }
    mWorker->post([&] {
        job();
        ran.set_value();
    });
    finished.wait();
}

// Switching it off does not send the answers already held; each still needs release().
void LocalGameService::setManual(bool manual) {
    std::lock_guard<std::mutex> lock(mLock);
    mFaults.manual = manual;
}

// 0 before the first request. With several threads asking, it may be the number of another
// thread's request.
uint64_t LocalGameService::lastRequest() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mSeq;
}

// The numbers come in ascending order, which is the order of the requests, not that of their
// answers.
std::vector<uint64_t> LocalGameService::heldCompletions() const {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<uint64_t> out;
    for (auto& [seq, h] : mHeld) out.push_back(seq);
    return out;
}

// False when nothing is held under this number, because it is unknown, unanswered or released
// already, or when the service is closing.
bool LocalGameService::release(uint64_t seq, On on) {
    std::shared_ptr<Held> held;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mHeld.find(seq);
        if (it == mHeld.end() || mClosing) return false;
        held = it->second;
        // Removed under the lock, so of two threads releasing the same number only one runs the
        // completion.
        mHeld.erase(it);
    }
    auto run = completion(held->request, held->error, on);
    switch (on) {
        case On::Callback:
            mCallbacks->post(std::move(run));
            break;
        case On::Main:
            return MainQueue::post(std::move(run));
        case On::Caller:
            // Runs inside release, after mLock was given up, so the completion may call the
            // service again.
            run();
            break;
    }
    return true;
}

// Applies the hung requests now, in the order they were asked, and returns how many there were.
// Their answers then take the normal way, manual mode included.
int LocalGameService::releaseHung() {
    std::vector<std::shared_ptr<Request>> hung;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mClosing) return 0;
        hung.swap(mHung);
    }
    for (auto& r : hung) mWorker->post([this, r] { apply(r); });
    return static_cast<int>(hung.size());
}

bool LocalGameService::isCallbackThread() const { return mCallbacks->isOwnThread(); }
bool LocalGameService::isWorkerThread() const { return mWorker->isOwnThread(); }

// The tap gets lines even when no event log file is open.
void LocalGameService::setEventTap(std::function<void(const std::string&)> tap) {
    mEvents.setTap(std::move(tap));
}

}  // namespace platform::gameservice
