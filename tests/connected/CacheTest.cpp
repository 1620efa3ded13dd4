// The offline post cache: its byte image, the replace rule, confirmations, sending old entries
// again, and the mends (young entries kept, restored ids unset, owners, damaged streams), each
// against the unmended behaviour that CacheRules::unmended() keeps reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Arith.h"
#include "connected/HighscoreCacheEntry.h"
#include "connected/HighscoreService.h"
#include "connected/OnlineFakes.h"
#include "debug/Debug.h"
#include "support/StreamBytes.h"

using connected::Achievement;
using connected::Highscore;
using connected::HighscoreCacheEntry;
using connected::HighscoreService;
using connected::makeString;
using connected::StringRef;
using onlinetest::FakeService;
using onlinetest::RecordingListener;
using Rules = HighscoreService::CacheRules;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

namespace {

constexpr int64_t kNow = 1300000000000;  // a wall-clock reading in ms

Bytes hex(const char* text) {
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

std::shared_ptr<HighscoreCacheEntry> entry(int32_t id, int32_t type, const char16_t* desc, float value,
                                           int32_t sort, int64_t stamp = kNow) {
    return std::make_shared<HighscoreCacheEntry>(id, type, desc ? makeString(desc) : nullptr, value, sort,
                                                 stamp);
}

Bytes bytesOf(HighscoreService& service) {
    testsupport::ByteSink sink;
    service.serializeCache(sink.out);
    return sink.bytes();
}

std::vector<int32_t> idsOf(const HighscoreService& service) {
    std::vector<int32_t> ids;
    for (const auto& e : service.getCacheEntries()) ids.push_back(e->getRequestID());
    return ids;
}

class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HighscoreService::sNumRequests = 0;
        service = makeService(Rules());
    }
    std::shared_ptr<FakeService> makeService(const Rules& rules) {
        auto s = std::make_shared<FakeService>();
        s->setCacheRules(rules);
        s->setWallClock([this] { return now; });
        s->setPostIDSource([this] { return ++lastPostID; });
        s->init(game);
        return s;
    }
    std::shared_ptr<Achievement> achievement(const char16_t* desc, float completion) {
        return std::make_shared<Achievement>(3, makeString(desc), completion);
    }

    int64_t now = kNow;
    uint64_t lastPostID = 0;  // post ids count from 1 across the services of a test
    std::shared_ptr<RecordingListener> game = std::make_shared<RecordingListener>();
    std::shared_ptr<FakeService> service;
};

}  // namespace

TEST_F(CacheTest, ByteImageIsExact) {
    EXPECT_FALSE(service->hasCachedEntries());
    EXPECT_EQ(bytesOf(*service), hex("00000000"));

    service->queueCacheEntry(entry(5, 0, u"", 1.5f, 2, 0x0102030405060708));
    EXPECT_TRUE(service->hasCachedEntries());
    // id, type, sort, L = 0, value bits, stamp: 26 bytes; then the owners (none known) and the
    // post ids.
    EXPECT_EQ(bytesOf(*service), hex("00000001 00000005 00000000 00000002 0000 3FC00000 0102030405060708"
                                     "4F574E52 0000 50494453 0000000000000001"));

    // U+0000 takes two bytes and each half of U+1F600 three, as the runtime's streams write them.
    core::String desc = u"a";
    desc += char16_t(0);
    desc += u"\U0001F600";
    service->queueCacheEntry(std::make_shared<HighscoreCacheEntry>(-7, 1, makeString(desc), 100.0f, 1, -2));
    EXPECT_EQ(bytesOf(*service),
              hex("00000002"
                  "00000005 00000000 00000002 0000 3FC00000 0102030405060708"
                  "FFFFFFF9 00000001 00000001 0009 61C080EDA0BDEDB880 42C80000 FFFFFFFFFFFFFFFE"
                  "4F574E52 0000 0000 50494453 0000000000000001 0000000000000002"));

    // A null desc is written as the empty text.
    auto other = makeService(Rules());
    other->queueCacheEntry(entry(1, 1, nullptr, 0.0f, 1, 0));
    EXPECT_EQ(bytesOf(*other), hex("00000001 00000001 00000001 00000001 0000 00000000 0000000000000000"
                                   "4F574E52 0000 50494453 0000000000000003"));
}

TEST_F(CacheTest, RoundTripAppendsBehindHeldEntries) {
    core::String desc = u"x";
    desc += char16_t(0);
    desc += u"\U0001F600";
    service->queueCacheEntry(std::make_shared<HighscoreCacheEntry>(4, 1, makeString(desc), 50.0f, 1, 11));
    // Type and sort differ, so a reader that swaps them is caught.
    service->queueCacheEntry(entry(9, 0, u"vortana.usa", -3.25f, 2, -5));
    const Bytes image = bytesOf(*service);

    for (bool mended : {false, true}) {
        SCOPED_TRACE(mended ? "mended" : "unmended");
        auto restored = makeService(mended ? Rules() : Rules::unmended());
        restored->queueCacheEntry(entry(2, 1, u"held", 10.0f, 1));
        restored->deserializeCache(*testsupport::streamOver(image));
        const auto held = restored->getCacheEntries();
        ASSERT_EQ(held.size(), 3u);
        EXPECT_EQ(*held[0]->getDesc(), u"held");
        const auto original = service->getCacheEntries();
        for (int i = 0; i < 2; i++) {
            const auto& a = *original[i];
            const auto& b = *held[i + 1];
            EXPECT_EQ(b.getRequestID(), mended ? -1 : a.getRequestID());
            EXPECT_EQ(b.getType(), a.getType());
            EXPECT_EQ(*b.getDesc(), *a.getDesc());
            EXPECT_EQ(b.getValue(), a.getValue());
            EXPECT_EQ(b.getSort(), a.getSort());
            EXPECT_EQ(b.getTimeStamp(), a.getTimeStamp());
        }
        // The unmended reader writes back exactly the entries it read, the blocks behind them left.
        if (!mended) {
            auto again = makeService(Rules::unmended());
            again->deserializeCache(*testsupport::streamOver(image));
            const Bytes written = bytesOf(*again);
            ASSERT_LT(written.size(), image.size());
            EXPECT_EQ(written, Bytes(image.begin(), image.begin() + static_cast<long>(written.size())));
        }
    }
}

TEST_F(CacheTest, ReplaceRuleOverwritesTheFirstQualifyingEntryOrAppends) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* why;
        int32_t type;
        const char16_t* desc;
        float value;
        int32_t sort;
        std::vector<int32_t> ids;  // the cache afterwards; the new entry is 9
    };
    const Row rows[] = {
        {"same product replaces the first match", 1, u"a", 80.0f, 1, {9, 1, 2, 3, 4, 5, 6}},
        {"higher replaces the first match only", 1, u"a", 90.0f, 1, {9, 1, 2, 3, 4, 5, 6}},
        {"between the two: the lower one qualifies", 1, u"a", 60.0f, 1, {0, 1, 9, 3, 4, 5, 6}},
        {"lower than every match appends", 1, u"a", 40.0f, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"negative sort turns the product", 1, u"a", 10.0f, -1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"type must match", 0, u"a", 50.0f, 1, {0, 9, 2, 3, 4, 5, 6}},
        {"unknown type matches nothing", 2, u"a", 100.0f, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"desc compares exactly", 1, u"A", 100.0f, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"sort 0: any value replaces", 0, u"b", -5.0f, 0, {0, 1, 2, 9, 4, 5, 6}},
        {"sort 0 times NaN is not a number", 0, u"b", nan, 0, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"sort 0 times infinity is not a number", 0, u"b", inf, 0, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"sort 2 against 0 x 10", 0, u"b", 3.0f, 2, {0, 1, 2, 9, 4, 5, 6}},
        {"sort 2 below 0 x 10", 0, u"b", -3.0f, 2, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"a cached NaN is never replaced", 1, u"n", 100.0f, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {"sorts compare as floats", 0, u"c", 1.0f, 16777216, {0, 1, 2, 3, 4, 9, 6}},
        {"two null descs are equal", 1, nullptr, 1.0f, 1, {0, 1, 2, 3, 4, 5, 9}},
        {"null differs from the empty text", 1, u"", 1.0f, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        auto s = makeService(Rules());
        s->queueCacheEntry(entry(0, 1, u"a", 80.0f, 1));
        s->queueCacheEntry(entry(1, 0, u"a", 50.0f, 1));
        s->queueCacheEntry(std::make_shared<HighscoreCacheEntry>(2, 1, makeString(u"a"), 50.0f));
        s->queueCacheEntry(entry(3, 0, u"b", 10.0f, 0));
        s->queueCacheEntry(entry(4, 1, u"n", nan, 1));
        s->queueCacheEntry(entry(5, 0, u"c", 1.0f, 16777217));
        s->queueCacheEntry(entry(6, 1, nullptr, 0.0f, 1));
        // Setting up appended every entry (each fails the rule against the ones before).
        ASSERT_EQ(idsOf(*s), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
        s->queueCacheEntry(entry(9, r.type, r.desc, r.value, r.sort));
        EXPECT_EQ(idsOf(*s), r.ids);
    }
}

TEST_F(CacheTest, PostsOfTheGameReplaceAsTheirSortsSay) {
    service->postAchievement(game, achievement(u"b.k", 50.0f));
    service->postAchievement(game, achievement(u"b.k", 100.0f));
    auto held = service->getCacheEntries();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->getValue(), 100.0f);
    EXPECT_EQ(held[0]->getRequestID(), 1);
    EXPECT_EQ(held[0]->getSort(), 1);
    EXPECT_EQ(held[0]->getType(), 1);
    EXPECT_EQ(held[0]->getTimeStamp(), kNow);

    service->deleteCacheEntries();
    EXPECT_FALSE(service->hasCachedEntries());
    service->postAchievement(game, achievement(u"b.k", 100.0f));
    service->postAchievement(game, achievement(u"b.k", 50.0f));
    held = service->getCacheEntries();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]->getValue(), 100.0f);
    EXPECT_EQ(held[1]->getValue(), 50.0f);

    // The game's scores are in the player form, sort 0: the later one stays, even when lower.
    service->deleteCacheEntries();
    const auto table = makeString(u"vortana.brazil");
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"p"), table, 900.0f, -1));
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"p"), table, 400.0f, -1));
    held = service->getCacheEntries();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->getValue(), 400.0f);
    EXPECT_EQ(held[0]->getType(), 0);
    EXPECT_EQ(held[0]->getDesc(), table);
}

TEST_F(CacheTest, ConfirmationRemovesExactlyItsEntries) {
    service->queueCacheEntry(entry(1, 1, u"a", 1.0f, 1));
    service->queueCacheEntry(entry(2, 1, u"b", 1.0f, 1));
    service->queueCacheEntry(entry(1, 0, u"c", 1.0f, 1));
    service->queueCacheEntry(entry(3, 1, u"d", 1.0f, 1));
    service->dequeueCacheEntries(1);
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{2, 3}));
    service->dequeueCacheEntries(7);
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{2, 3}));

    // A replaced entry's request finds nothing when it completes; the replacing one stays.
    service->deleteCacheEntries();
    service->postAchievement(game, achievement(u"b.k", 50.0f));
    service->postAchievement(game, achievement(u"b.k", 60.0f));
    service->completePost(0, true);
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{1}));
    service->completePost(1, false);
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{1}));
    service->completePost(1, true);
    EXPECT_FALSE(service->hasCachedEntries());
}

TEST_F(CacheTest, RestoredEntriesSurviveTheNewRunsConfirmations) {
    // Last run's post 0 is restored; this run's first request is again 0 and succeeds.
    auto lastRun = makeService(Rules());
    lastRun->queueCacheEntry(entry(0, 1, u"old.post", 100.0f, 1, kNow - 10));
    const Bytes image = bytesOf(*lastRun);
    for (bool mended : {false, true}) {
        SCOPED_TRACE(mended ? "mended" : "unmended");
        HighscoreService::sNumRequests = 0;
        auto s = makeService(mended ? Rules() : Rules::unmended());
        s->deserializeCache(*testsupport::streamOver(image));
        s->postAchievement(game, achievement(u"new.post", 100.0f));
        s->completePost(0, true);
        const auto held = s->getCacheEntries();
        if (!mended) {
            EXPECT_TRUE(held.empty()) << "the unmended cache loses the unrelated restored post";
            continue;
        }
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(*held[0]->getDesc(), u"old.post");
        EXPECT_EQ(held[0]->getRequestID(), -1);
        // Once old enough it is sent again with a fresh id.
        now = kNow + HighscoreService::RESEND_AGE;
        s->processCache();
        EXPECT_EQ(idsOf(*s), (std::vector<int32_t>{1}));
        EXPECT_EQ(*s->find(1).achievement->getDesc(), u"old.post");
        now = kNow;
    }
}

TEST_F(CacheTest, ProcessCacheSendsOnlyOldEntriesAgain) {
    struct Row {
        int64_t age;
        bool mended;
        bool sent, kept;
    };
    const Row rows[] = {
        {300000, false, false, false}, {300001, false, true, false}, {-1, false, false, false},
        {300000, true, false, true},   {300001, true, true, false},  {-1, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "age " << r.age << (r.mended ? " mended" : " unmended"));
        HighscoreService::sNumRequests = 0;
        auto s = makeService(r.mended ? Rules() : Rules::unmended());
        s->postAchievement(game, achievement(u"b.k", 75.0f));
        const auto before = s->getCacheEntries();
        now = core::arith::add64(kNow, r.age);
        s->processCache();
        const auto after = s->getCacheEntries();
        ASSERT_EQ(s->requests.size(), r.sent ? 2u : 1u);
        if (r.sent) {
            const FakeService::Request& again = s->requests[1];
            EXPECT_EQ(again.listener.lock(), std::static_pointer_cast<connected::HighscoreListener>(s));
            EXPECT_EQ(again.achievement->getID(), -1);
            EXPECT_EQ(*again.achievement->getDesc(), u"b.k");
            EXPECT_EQ(again.achievement->getCompletion(), 75.0f);
            EXPECT_TRUE(again.underCallbackLock);
            // Its new entry: the new id, stamped now.
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0]->getRequestID(), 1);
            EXPECT_EQ(after[0]->getTimeStamp(), now);
        } else if (r.kept) {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0], before[0]) << "kept unchanged";
        } else {
            EXPECT_TRUE(after.empty());
        }
        EXPECT_EQ(s->lockCount, 1);
        EXPECT_FALSE(s->callbacksLocked);
        now = kNow;
    }
}

TEST_F(CacheTest, ProcessCacheRebuildsEachPostInOrder) {
    const int64_t old = kNow - HighscoreService::RESEND_AGE - 1;
    service->queueCacheEntry(entry(20, 0, u"vortana.france", 1234.5f, 3, old));
    service->queueCacheEntry(entry(21, 7, u"damaged", 1.0f, 1, old));
    service->queueCacheEntry(entry(22, 1, u"b.young", 10.0f, 1, kNow));
    service->queueCacheEntry(entry(23, 1, u"b.old", 20.0f, 1, old));
    // A damaged stamp: the signed difference wraps to a negative age.
    service->queueCacheEntry(entry(24, 1, u"b.damaged", 30.0f, 1, INT64_MIN));
    service->processCache();
    ASSERT_EQ(service->requests.size(), 2u);
    const auto score = service->requests[0].score;
    EXPECT_EQ(*score->getTable(), u"vortana.france");
    EXPECT_EQ(score->getScore(), 1234.5f);
    EXPECT_EQ(score->getSort(), 3);
    EXPECT_EQ(score->getRank(), 0);
    EXPECT_EQ(score->getPlayer(), nullptr);
    EXPECT_EQ(*service->requests[1].achievement->getDesc(), u"b.old");
    // The unknown type is dropped; the young entry stays where the walk met it.
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{0, 22, 1, 24}));
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=0", "progress 0 0 id=1"}));

    // An empty cache takes no lock.
    service->deleteCacheEntries();
    service->processCache();
    EXPECT_EQ(service->lockCount, 1);
}

// A re-send whose request cannot be made throws out of processCache; that post and the ones
// behind it stay in the cache as they were, the ones before it went out.
TEST_F(CacheTest, AResendThatCannotStartKeepsItsEntryAndTheRest) {
    struct Refusing : FakeService {
        void postAchievement(const std::shared_ptr<connected::HighscoreListener>& listener,
                             const std::shared_ptr<Achievement>& achievement) override {
            if (*achievement->getDesc() == u"b.refused") throw std::runtime_error("no request thread");
            FakeService::postAchievement(listener, achievement);
        }
    };
    auto s = std::make_shared<Refusing>();
    s->setWallClock([this] { return now; });
    s->init(game);
    const int64_t old = kNow - HighscoreService::RESEND_AGE - 1;
    for (int32_t id : {30, 31, 32})
        s->queueCacheEntry(entry(id, 1,
                                 id == 31   ? u"b.refused"
                                 : id == 30 ? u"b.first"
                                            : u"b.last",
                                 10.0f * float(id), 1, old));
    EXPECT_THROW(s->processCache(), std::runtime_error);
    ASSERT_EQ(s->requests.size(), 1u);
    EXPECT_EQ(*s->requests[0].achievement->getDesc(), u"b.first");
    EXPECT_EQ(idsOf(*s), (std::vector<int32_t>{0, 31, 32}));
    EXPECT_FALSE(s->callbacksLocked) << "the lock is released on the way out";
}

TEST_F(CacheTest, ResentPostReportsFailureAsCode3AndKeepsItsEntry) {
    service->player = makeString(u"p");
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"p"), makeString(u"t"), 5.0f, -1));
    service->completePost(0, false);
    now += HighscoreService::RESEND_AGE + 1;
    service->processCache();
    service->completePost(1, false);
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=0", "progress 0 100 id=0", "failure 2 id=0",
                                    "progress 0 0 id=1", "progress 0 100 id=1", "failure 3 id=1"}));
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{1}));
    now += HighscoreService::RESEND_AGE + 1;
    service->processCache();
    EXPECT_EQ(game->take(), (Events{"progress 0 0 id=2"}));
    service->shutDown();
    service->completePost(2, true);
    EXPECT_TRUE(game->take().empty());
    EXPECT_FALSE(service->hasCachedEntries());
}

TEST_F(CacheTest, EntriesAreSentAgainOnlyForThePlayerWhoPostedThem) {
    const int64_t old = kNow - HighscoreService::RESEND_AGE - 1;
    for (bool mended : {false, true}) {
        SCOPED_TRACE(mended ? "mended" : "unmended");
        auto s = makeService(mended ? Rules() : Rules::unmended());
        s->player = makeString(u"A");
        s->queueCacheEntry(entry(1, 1, u"b.k", 50.0f, 1, old));
        s->player = makeString(u"B");
        s->queueCacheEntry(entry(2, 1, u"b.k", 60.0f, 1, old));
        // B's post never replaces A's entry.
        EXPECT_EQ(idsOf(*s), mended ? (std::vector<int32_t>{1, 2}) : (std::vector<int32_t>{2}));

        // The owners travel behind the plain stream, only where it is mended.
        auto restored = makeService(mended ? Rules() : Rules::unmended());
        restored->deserializeCache(*testsupport::streamOver(bytesOf(*s)));
        restored->player = makeString(u"B");
        restored->processCache();
        // Unmended: B's post replaced A's; mended: A's waits.
        ASSERT_EQ(restored->requests.size(), 1u);
        EXPECT_EQ(restored->requests[0].achievement->getCompletion(), 60.0f);
        if (!mended) continue;
        // A's entry waits for A, however old.
        auto held = restored->getCacheEntries();
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0]->getValue(), 50.0f);
        restored->player = makeString(u"A");
        restored->processCache();
        ASSERT_EQ(restored->requests.size(), 2u);
        EXPECT_EQ(restored->requests[1].achievement->getCompletion(), 50.0f);
    }
}

// The game posts A's score in the moment after the service switched to B; the binding refuses it.
// Its entry belongs to A (the score's own player), also through the store: B's re-sends leave it
// alone, and A's re-send carries A, so the binding would refuse it again for anyone else.
TEST_F(CacheTest, ARefusedScoreKeepsItsOwnPlayerAsOwner) {
    service->player = makeString(u"B");
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"A"), makeString(u"t"), 5.0f, -1));
    service->completePost(0, false);
    // Another post of B's to the same board does not replace A's entry.
    service->postHighScore(game, std::make_shared<Highscore>(makeString(u"B"), makeString(u"t"), 7.0f, -1));
    service->completePost(1, true);
    ASSERT_EQ(idsOf(*service), (std::vector<int32_t>{0}));
    const Bytes image = bytesOf(*service);
    const Bytes owner = hex("4F574E52 0001 41 50494453");
    EXPECT_NE(std::search(image.begin(), image.end(), owner.begin(), owner.end()), image.end())
        << "stored with A as its owner";

    auto restored = makeService(Rules());
    restored->deserializeCache(*testsupport::streamOver(image));
    restored->player = makeString(u"B");
    now += HighscoreService::RESEND_AGE + 1;
    restored->processCache();
    EXPECT_TRUE(restored->requests.empty()) << "never sent while B is signed in";
    restored->player = makeString(u"A");
    restored->processCache();
    ASSERT_EQ(restored->requests.size(), 1u);
    const auto score = restored->requests[0].score;
    ASSERT_TRUE(score);
    EXPECT_TRUE(score->getPlayer() && *score->getPlayer() == u"A") << "sent as A's";
    EXPECT_EQ(score->getScore(), 5.0f);
    EXPECT_EQ(score->getSort(), 0);
    // Its new entry stays A's even when B signs in before the request is answered.
    restored->player = makeString(u"B");
    restored->completePost(restored->requests[0].id, false);
    const Bytes again = bytesOf(*restored);
    EXPECT_NE(std::search(again.begin(), again.end(), owner.begin(), owner.end()), again.end());
}

TEST_F(CacheTest, OwnersFollowThePlainStream) {
    service->player = makeString(u"G:1");
    service->queueCacheEntry(entry(0, 1, u"k", 1.0f, 1, 0));
    service->player = nullptr;
    service->queueCacheEntry(entry(1, 0, u"t", 2.0f, 0, 0));
    const Bytes image = bytesOf(*service);
    const Bytes plain =
        hex("00000002"
            "00000000 00000001 00000001 0001 6B 3F800000 0000000000000000"
            "00000001 00000000 00000000 0001 74 40000000 0000000000000000");
    Bytes expected = plain;
    for (uint8_t b : hex("4F574E52 0003 473A31 0000 50494453 0000000000000001 0000000000000002"))
        expected.push_back(b);
    EXPECT_EQ(image, expected);
    // A reader of only the plain stream takes the same entries and stops before the owners.
    auto reader = makeService(Rules::unmended());
    auto stream = testsupport::streamOver(image);
    reader->deserializeCache(*stream);
    EXPECT_EQ(bytesOf(*reader), plain);
    EXPECT_EQ(stream->available(), 11 + 4 + 16);
    // Without owners and post ids the image is the plain count and entries.
    Rules noIDs;
    noIDs.oncePerPost = false;
    auto withoutIDs = makeService(noIDs);
    withoutIDs->queueCacheEntry(entry(1, 0, u"t", 2.0f, 0, 0));
    withoutIDs->queueCacheEntry(entry(0, 1, u"k", 1.0f, 1, 0));
    EXPECT_EQ(bytesOf(*withoutIDs).size(), 4u + 27u + 27u);
}

// Each post has an id of its own, from its queueing through the file to every re-send, so that the
// game service can take it once however often it goes out.
TEST_F(CacheTest, EachPostKeepsItsIdThroughTheFileAndEveryResend) {
    const auto table = makeString(u"vortana.usa");
    service->postHighScore(game, std::make_shared<Highscore>(nullptr, table, 100.0f, -1));
    service->postAchievement(game, achievement(u"b.k", 50.0f));
    EXPECT_EQ(service->getCachePostIDs(), (std::vector<uint64_t>{1, 2}));
    // The binding takes each request's id once.
    EXPECT_EQ(service->takePostID(1), 2u);
    EXPECT_EQ(service->takePostID(1), 0u);
    // A later post to the same board replaces the entry, not the id its first request carries.
    service->postHighScore(game, std::make_shared<Highscore>(nullptr, table, 120.0f, -1));
    EXPECT_EQ(service->getCachePostIDs(), (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(service->takePostID(0), 1u);
    EXPECT_EQ(service->takePostID(2), 3u);
    EXPECT_EQ(HighscoreService::postIDText(3), "0000000000000003");
    EXPECT_EQ(HighscoreService::postIDText(0xFEDCBA9876543210), "fedcba9876543210");
    EXPECT_EQ(HighscoreService::postIDText(0), "");

    // Through the file and a re-send: the new request carries the entry's id, and so does its
    // new entry, so a third send would too.
    auto restored = makeService(Rules());
    restored->deserializeCache(*testsupport::streamOver(bytesOf(*service)));
    EXPECT_EQ(restored->getCachePostIDs(), (std::vector<uint64_t>{3, 2}));
    now += HighscoreService::RESEND_AGE + 1;
    restored->processCache();
    ASSERT_EQ(restored->requests.size(), 2u);
    EXPECT_EQ(restored->takePostID(restored->requests[0].id), 3u);
    EXPECT_EQ(restored->takePostID(restored->requests[1].id), 2u);
    EXPECT_EQ(restored->getCachePostIDs(), (std::vector<uint64_t>{3, 2}));
    const uint64_t fresh = lastPostID;
    restored->postAchievement(game, achievement(u"b.other", 10.0f));
    EXPECT_EQ(restored->getCachePostIDs().back(), fresh + 1) << "the carried id went to its re-send only";

    // Two re-sends of one achievement, the second replacing the first's new entry (the first had
    // no owner, so both go out for P): each request still carries its own id.
    auto twice = makeService(Rules());
    const int64_t old = kNow - HighscoreService::RESEND_AGE - 1;
    twice->queueCacheEntry(entry(7, 1, u"b.k", 30.0f, 1, old));
    twice->player = makeString(u"P");
    twice->queueCacheEntry(entry(8, 1, u"b.k", 40.0f, 1, old));
    const std::vector<uint64_t> ids = twice->getCachePostIDs();
    ASSERT_EQ(ids.size(), 2u);
    twice->processCache();
    ASSERT_EQ(twice->requests.size(), 2u);
    EXPECT_EQ(twice->getCachePostIDs(), (std::vector<uint64_t>{ids[1]}));
    EXPECT_EQ(twice->takePostID(twice->requests[0].id), ids[0]);
    EXPECT_EQ(twice->takePostID(twice->requests[1].id), ids[1]);

    // Without the mend there are no ids at all.
    auto plain = makeService(Rules::unmended());
    plain->postAchievement(game, achievement(u"b.k", 50.0f));
    EXPECT_EQ(plain->getCachePostIDs(), (std::vector<uint64_t>{0}));
    EXPECT_EQ(plain->takePostID(plain->requests[0].id), 0u);
}

// Files of older games load: one without post ids gives each post a new one, which is written
// from then on; a reader that knows the owners alone still takes them from a file with ids; ids
// that are missing, 0, or held twice are replaced, so no two posts share one.
TEST_F(CacheTest, OlderFilesLoadAndEveryPostGetsAnIdOfItsOwn) {
    const std::string e1 = "00000001 00000001 00000001 0001 61 3F800000 0000000000000001";
    const std::string e2 = "00000002 00000001 00000001 0001 62 40000000 0000000000000002";
    const std::string owners = "4F574E52 0001 41 0001 42";
    struct Row {
        const char* why;
        std::string bytes;
        std::vector<uint64_t> ids;  // the loaded posts' ids; new ones count on from 100
        bool withOwners;
    };
    const Row rows[] = {
        {"the plain stream", "00000002" + e1 + e2, {101, 102}, false},
        {"owners, no ids", "00000002" + e1 + e2 + owners, {101, 102}, true},
        {"owners and ids",
         "00000002" + e1 + e2 + owners + "50494453 00000000000000AA 00000000000000BB",
         {0xAA, 0xBB},
         true},
        {"an id of 0",
         "00000002" + e1 + e2 + owners + "50494453 0000000000000000 00000000000000BB",
         {101, 0xBB},
         true},
        {"an id held twice",
         "00000002" + e1 + e2 + owners + "50494453 00000000000000BB 00000000000000BB",
         {0xBB, 101},
         true},
        {"an id the cache holds",
         "00000002" + e1 + e2 + owners + "50494453 0000000000000050 00000000000000BB",
         {101, 0xBB},
         true},
        {"ids cut short", "00000002" + e1 + e2 + owners + "50494453 00000000000000AA 0000", {101, 102}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        auto s = makeService(Rules());
        s->setPostIDSource([] { return uint64_t{0x50}; });
        s->queueCacheEntry(entry(5, 1, u"held", 1.0f, 1));
        uint64_t next = 100;
        s->setPostIDSource([&next] { return ++next; });
        s->deserializeCache(*testsupport::streamOver(hex(r.bytes.c_str())));
        std::vector<uint64_t> want = {0x50};
        want.insert(want.end(), r.ids.begin(), r.ids.end());
        EXPECT_EQ(s->getCachePostIDs(), want);
        ASSERT_EQ(s->getCacheEntries().size(), 3u);
        EXPECT_EQ(*s->getCacheEntries()[2]->getDesc(), u"b");

        // Written with their ids; read back by a reader of owners alone, the owners come through.
        const Bytes image = bytesOf(*s);
        Rules ownersOnly;
        ownersOnly.oncePerPost = false;
        auto older = makeService(ownersOnly);
        older->player = makeString(u"A");
        auto in = testsupport::streamOver(image);
        older->deserializeCache(*in);
        ASSERT_EQ(older->getCacheEntries().size(), 3u);
        now = kNow + HighscoreService::RESEND_AGE + 1;
        older->processCache();
        // The held entry had no owner and A's post is sent; B's waits for B.
        EXPECT_EQ(older->requests.size(), r.withOwners ? 2u : 3u);
        now = kNow;
        auto again = makeService(Rules());
        again->deserializeCache(*testsupport::streamOver(image));
        EXPECT_EQ(again->getCachePostIDs(), want);
    }
}

TEST_F(CacheTest, DamagedStreamsKeepWhatWasReadAndNeverThrow) {
    const std::string good = "00000000 00000001 00000001 0001 6B 3F800000 0000000000000001";
    struct Row {
        const char* why;
        std::string bytes;
        size_t keptEntries;  // mended and unmended alike
        bool unmendedThrows;
    };
    const Row rows[] = {
        {"shorter than a count", "0000", 0, true},
        {"ends inside the second entry", "00000002" + good + "00000000 0000", 1, true},
        {"huge count", "7FFFFFFF" + good, 1, true},
        {"negative count", "FFFFFFFF" + good, 0, false},
        {"bad modified UTF-8",
         "00000002" + good + "00000000 00000001 00000001 0002 C041 3F800000 0000000000000001", 1, true},
        {"length past the end", "00000001 00000000 00000001 00000001 FFFF 6B", 0, true},
        {"owners cut short", "00000001" + good + "4F574E52 0003 47", 1, false},
        {"unknown bytes after the entries", "00000001" + good + "01", 1, false},
    };
    std::vector<std::string> lines;
    auto oldSink = debug::Debug::setSink([&](const std::string& line) { lines.push_back(line); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        debug::Debug::Debug_globalStaticDestroy();  // forget which reports were made once
        debug::Debug::Debug_globalStaticCreate();
        lines.clear();
        auto mended = makeService(Rules());
        mended->queueCacheEntry(entry(5, 1, u"held", 1.0f, 1));
        EXPECT_NO_THROW(mended->deserializeCache(*testsupport::streamOver(hex(r.bytes.c_str()))));
        EXPECT_EQ(mended->getCacheEntries().size(), 1 + r.keptEntries);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("offline post cache"), std::string::npos) << lines[0];
        // A second damaged load is not reported again.
        mended->deserializeCache(*testsupport::streamOver(hex(r.bytes.c_str())));
        EXPECT_EQ(lines.size(), 1u);

        if (std::string(r.why).find("owners") != std::string::npos ||
            std::string(r.why).find("after the entries") != std::string::npos)
            continue;  // the unmended reader never looks behind the entries
        auto unmended = makeService(Rules::unmended());
        auto in = testsupport::streamOver(hex(r.bytes.c_str()));
        if (r.unmendedThrows)
            EXPECT_THROW(unmended->deserializeCache(*in), core::IOException);
        else
            EXPECT_NO_THROW(unmended->deserializeCache(*in));
        EXPECT_EQ(unmended->getCacheEntries().size(), r.keptEntries);
    }
    debug::Debug::setSink(oldSink);
}

TEST_F(CacheTest, CallbacksMayUseTheCacheWhileItIsProcessed) {
    // The cache listener serialises the cache from inside the announcement of a re-sent post,
    // which runs within processCache: the internal lock must not be held there.
    struct Saver : RecordingListener {
        std::weak_ptr<FakeService> service;
        std::vector<size_t> sizes;
        void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t id) override {
            testsupport::ByteSink sink;
            service.lock()->serializeCache(sink.out);
            sizes.push_back(sink.bytes().size());
        }
    };
    auto saver = std::make_shared<Saver>();
    saver->service = service;
    service->init(saver);
    service->queueCacheEntry(entry(10, 1, u"a", 1.0f, 1, kNow));
    service->queueCacheEntry(entry(11, 1, u"b", 1.0f, 1, kNow - HighscoreService::RESEND_AGE - 1));
    service->processCache();
    // The young entry went back before the re-sent one was announced; its new entry comes after.
    EXPECT_EQ(saver->sizes, (std::vector<size_t>{4 + 27 + 6 + 12}));
    EXPECT_EQ(idsOf(*service), (std::vector<int32_t>{10, 0}));
}

TEST_F(CacheTest, ConfirmationsOnAnotherThreadMeetGameThreadChanges) {
    // Posts, saves and clears on this thread while confirmations remove entries on another.
    constexpr int kPosts = 2000;
    std::atomic<int> queued{-1};
    std::thread confirmations([&] {
        for (int id = 0; id < kPosts; id++) {
            while (queued.load() < id) std::this_thread::yield();
            service->dequeueCacheEntries(id);
        }
    });
    for (int id = 0; id < kPosts; id++) {
        service->queueCacheEntry(
            entry(id, 1, std::to_string(id).size() % 2 ? u"odd" : u"even", float(id % 7), 1));
        queued.store(id);
        if (id % 50 == 0) bytesOf(*service);
        if (id % 500 == 0) service->deleteCacheEntries();
    }
    confirmations.join();
    EXPECT_FALSE(service->hasCachedEntries());
}
