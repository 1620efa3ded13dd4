// The stage's tail of the saved level on the built demo data: its 45 bytes, the restore of the
// camera and the move in progress, and records whose tail is damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/app/ClassRegistry.h"
#include "core/resources/RM.h"
#include "game3d/Game3d.h"
#include "mathf/Vector3D.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/DataOutputStream.h"
#include "platform/FakeAudioBackend.h"
#include "platform/OutputStream.h"
#include "render3d/animation/AnimationTrack.h"
#include "support/GameOnData.h"
#include "support/QuietRenderer.h"

namespace {

using testsupport::QuietRenderer;

// Drives a saved level through write, store and reload, and checks the stage's part of the record
// byte by byte. The test class opens up protected stage fields so that enterLevel can force them
// to chosen values; saved then turns the running stage into bytes, and restore puts bytes into the
// "paused" slot and loads them back. Damaged records are made by overwriting bytes of a good one
// at known offsets. They must leave no record in the slot and no trace of their tail in the stage.
// The helpers need a game that has already been booted to the menus.
class SaveGame : public game3d::Game3d {
  public:
    using Game3d::mAchieved;
    using Game3d::mAnimationId;
    using Game3d::mAnimationOffset;
    using Game3d::mAnimationStartTime;
    using Game3d::mCameraDuration;
    using Game3d::mCameraEye;
    using Game3d::mCameraFrames;
    using Game3d::mCameraId;
    using Game3d::mCameraStartTime;
    using Game3d::mCameraTarget;
    using Game3d::mCurrentDancer;
    using Game3d::mEyeEaseCount;
    using Game3d::mLevelTime;
    using Game3d::mRootTransform;
    using Game3d::mSequenceMode;
    using Game3d::mStartPositionResource;
    using Game3d::mTapsHitTotal;
    using Game3d::mTargetEaseCount;
    using Game3d::mTrack;
    // Pose pictures need a GL context; the restore does not depend on them.
    void generateSnapshots(int32_t, const core::IntArray&) override {}
};

// Members stand in the order the record stores them, and the tests fill them by position, so
// reordering them silently changes each case. Ten four-byte integers, one byte for the flag and
// four for the dancer make 45. Counted from the start of the tail, the animation is at 24, the
// start position at 36, the flag at 40 and the dancer at 41.
struct Tail {
    int32_t camera, duration, eyeEase, targetEase, frames, cameraStart, animation, animationStart, offset,
        startPosition;
    bool sequence;
    int32_t dancer;
};

class Game3dSaveTest : public testsupport::GameOnDataTest<SaveGame> {
  protected:
    Game3dSaveTest() : GameOnDataTest("game3dsave") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be asked for here before a game is created.
        if (IsSkipped() || HasFatalFailure()) return;
        // The second function registers QuietRenderer under the stage's renderer class, so the
        // game runs here without a GL context.
        createGame([](SaveGame& g) { g.initRMS(); },
                   [] { core::ClassRegistry::add<QuietRenderer>(game3d::Game3d::RENDERER_CLASS); });
        ASSERT_TRUE(bootToMenus([this] { runFrame(game->getTargetGraphics()); }, 2000));
    }

    // Level 0 started and the stage fields set to the tail's values.
    void enterLevel(const Tail& t, int32_t levelTime) {
        game->startGame(0, false);
        game->draw(game->getTargetGraphics());
        // The fields are written after the level has started and been drawn once, so the values
        // set up by the start cannot replace those of the case.
        game->mLevelTime = levelTime;
        game->mCameraId = t.camera;
        game->mCameraDuration = t.duration;
        game->mEyeEaseCount = t.eyeEase;
        game->mTargetEaseCount = t.targetEase;
        game->mCameraFrames = t.frames;
        game->mCameraStartTime = t.cameraStart;
        game->mAnimationId = t.animation;
        game->mAnimationStartTime = t.animationStart;
        game->mAnimationOffset = t.offset;
        game->mStartPositionResource = t.startPosition;
        game->mSequenceMode = t.sequence;
        game->mCurrentDancer = t.dancer;
    }
    // Runs any writer against a memory stream and returns what it wrote. The flush comes before
    // the copy so that no byte still held by the data stream is lost.
    std::vector<uint8_t> record(const std::function<void(platform::DataOutputStream&)>& write) {
        auto bytes = std::make_shared<platform::ByteArrayOutputStream>(1024);
        platform::DataOutputStream out(bytes);
        write(out);
        out.flush();
        const core::ByteArray a = bytes->toByteArray();
        return std::vector<uint8_t>(a->begin(), a->end());
    }
    std::vector<uint8_t> saved() {
        return record([&](platform::DataOutputStream& o) { game->saveGameState(o); });
    }
    // The qualified call bypasses the stage's override and writes the base game's part alone. Its
    // length is the offset at which the tail begins, provided the state has not changed since the
    // full save.
    std::vector<uint8_t> gamePart() {
        return record([&](platform::DataOutputStream& o) { game->game::Game::saveGameState(o); });
    }
    // Back to the menus with a clean stage, the record in "paused", then the restore.
    bool restore(const std::vector<uint8_t>& bytes) {
        game->startGame(0, false);
        game->draw(game->getTargetGraphics());
        // Stored last, directly before the load, so neither the level start nor the draw can
        // replace the record under test.
        core::RM::setRMS(game::Game::STORE_PAUSED,
                         core::newArray<int8_t>(std::vector<int8_t>(bytes.begin(), bytes.end())));
        return game->loadLostGame();
    }
    // A missing record and an empty one both count as dropped.
    bool pausedKept() {
        const core::ByteArray b = core::RM::getRMS(game::Game::STORE_PAUSED, false);
        return b && b->length() > 0;
    }
    // Gives -1 without a track, so that a missing track is not mistaken for an empty one, which
    // gives 0.
    int32_t moves() const { return game->mTrack ? game->mTrack->getAnimationCount() : -1; }
};

// Two digits per byte, high half first, from the given offset to the end: the bytes 27 and 10
// (hex) become "2710", which is 10000. An offset at or past the end gives an empty string.
std::string hex(const std::vector<uint8_t>& b, std::size_t from) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = from; i < b.size(); ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

}  // namespace

TEST_F(Game3dSaveTest, TheTailIs45BigEndianBytesBehindTheGamePartAndRoundTrips) {
    // Camera 2 (the path), a sequence (1124) from start position 1127, dancer 2.
    const Tail t{2, 2000, 5, 6, 7, 10000, 1124, 9000, 250, 1127, true, 2};
    enterLevel(t, 15000);
    const std::vector<uint8_t> all = saved();
    const std::size_t head = gamePart().size();
    ASSERT_EQ(all.size(), head + 45);
    EXPECT_EQ(hex(all, head),
              "00000002"
              "000007d0"
              "00000005"
              "00000006"
              "00000007"
              "00002710"
              "00000464"
              "00002328"
              "000000fa"
              "00000467"
              "01"
              "00000002");

    ASSERT_TRUE(restore(all));
    EXPECT_TRUE(pausedKept());
    EXPECT_EQ(game->getLevel(), 0);
    EXPECT_EQ(game->mLevelTime, 15000);
    EXPECT_EQ((std::vector<int32_t>{game->mCameraId, game->mCameraDuration, game->mEyeEaseCount,
                                    game->mTargetEaseCount, game->mCameraFrames, game->mCameraStartTime,
                                    game->mAnimationId, game->mAnimationStartTime, game->mAnimationOffset,
                                    game->mStartPositionResource, game->mCurrentDancer}),
              (std::vector<int32_t>{2, 2000, 5, 6, 7, 10000, 1124, 9000, 250, 1127, 2}));
    EXPECT_TRUE(game->mSequenceMode);
    // The whole sequence is chained again and the dancer stands at the start translation.
    EXPECT_EQ(moves(), 3);
    mathf::Vector3D at;
    game->mRootTransform->getTranslation(at);
    // The translation is the start position's entries over 1024: -512 / 1024 = -0.5 and 256 / 1024
    // = 0.25.
    EXPECT_FLOAT_EQ(at.x, -0.5f);
    EXPECT_FLOAT_EQ(at.z, 0.25f);
    EXPECT_EQ(hex(saved(), head), hex(all, head)) << "saving the restored stage gives the same tail";
}

TEST_F(Game3dSaveTest, RestoresWithoutAMoveWithASingleMoveAndWithAPathPastItsEnd) {
    struct Case {
        const char* name;
        Tail tail;
        int32_t levelTime;
        int32_t moves;
    };
    // 1120 (the lose move) is in no level's base timeline, as an outro's moves are.
    for (const Case& c :
         {Case{"no move", {0, 0, 0, 0, 3, 0, -1, 0, 0, 0, false, 0}, 2000, 0},
          Case{"single move", {0, 0, 0, 0, 3, 0, 1120, 1500, 100, 0, false, 1}, 2000, 1},
          Case{"path past its end", {2, 2000, 0, 0, 3, 10000, -1, 0, 0, 0, false, 0}, 15000, 0}}) {
        // Each case starts the level afresh, so nothing restored by the case before carries over.
        enterLevel(c.tail, c.levelTime);
        const std::vector<uint8_t> bytes = saved();
        ASSERT_TRUE(restore(bytes)) << c.name;
        EXPECT_TRUE(pausedKept()) << c.name;
        EXPECT_EQ(game->mAnimationId, c.tail.animation) << c.name;
        EXPECT_EQ(moves(), c.moves) << c.name;
        EXPECT_EQ(game->mCameraId, c.tail.camera) << c.name;
        EXPECT_EQ(game->mCameraStartTime, c.tail.cameraStart) << c.name;
        // The dancer's four bytes close the record, so the flag is the fifth byte from the end.
        EXPECT_EQ(saved()[bytes.size() - 5], c.tail.sequence ? 1 : 0) << c.name;
    }
    // The last case: the next camera step puts the path camera at its end point.
    game->tickCamera();
    // The path began at 10000 and lasts 2000, so it ended at 12000, well before the level time of
    // 15000. The camera must rest at the end and not run on beyond it.
    EXPECT_EQ(game->mCameraEye->x, 450);
    EXPECT_EQ(game->mCameraEye->z, -1500);
    EXPECT_EQ(game->mCameraTarget->y, 130);
}

TEST_F(Game3dSaveTest, AMoveStartedAfterTheRewoundClockKeepsItsStart) {
    // The clock is rewound to the tap section's restart position; the move keeps the level time it
    // began at, so it stays on the beat of the music that restarts there.
    enterLevel({0, 0, 0, 0, 0, 0, 1112, 4000, 0, 0, false, 2}, 2500);
    // The move starts at 4000, 1500 after the saved clock of 2500. Such a start is valid: it is
    // neither refused as damage nor pulled back to the clock.
    ASSERT_TRUE(restore(saved()));
    EXPECT_EQ(game->mLevelTime, 2500);
    EXPECT_EQ(game->mAnimationStartTime, 4000);
    EXPECT_EQ(moves(), 1);
}

TEST_F(Game3dSaveTest, ADamagedTailIsRefusedAndTheRecordDropped) {
    // Camera 3 and move 1112 differ from the fresh set-up's 0 and -1, so a tail that was wrongly
    // applied would show in the checks below.
    enterLevel({3, 0, 4, 4, 9, 100, 1112, 100, 0, 0, false, 1}, 2000);
    const std::vector<uint8_t> good = saved();
    const std::size_t tail = good.size() - 45;
    // Overwrites bytes in a copy of the good record and keeps its length. The patch must fit
    // inside the record: four bytes at tail + 41 end exactly at its last byte.
    auto with = [&](std::size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Apart from the two shortened records, each case damages one field and leaves the rest good.
    // Setting only the flag makes the single move 1112 be read as a sequence.
    std::vector<Case> cases{
        {"no tail", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(tail))},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        // The first row past the camera table.
        {"camera outside table 8",
         with(tail, {0, 0, 0, static_cast<uint8_t>(core::RM::getHeight(game3d::Game3d::CAMERAS))})},
        {"negative camera", with(tail, {0xff, 0xff, 0xff, 0xff})},
        {"unknown dancer", with(tail + 41, {0, 0, 0, 3})},
        {"animation id past the table", with(tail + 24, {0, 0, 0x7f, 0xff})},
        {"animation id -2", with(tail + 24, {0xff, 0xff, 0xff, 0xfe})},
        {"sequence of no table", with(tail + 40, {1})},
    };
    // A sequence table without rows, from a sound start position: nothing to chain.
    const int32_t empty = core::RM::addResource(core::newArray<int32_t>(0), core::pack::INTS, 3, 0);
    ASSERT_GE(empty, 0);
    // The id is split high byte first, as the record stores its integers.
    std::vector<uint8_t> emptySequence =
        with(tail + 24, {uint8_t(empty >> 24), uint8_t(empty >> 16), uint8_t(empty >> 8), uint8_t(empty)});
    // Five bytes from offset 36 cover the start position and the flag behind it: 1127 is 4 * 256 +
    // 103, and the final 1 marks a sequence. With these sound, only the empty table is left as a
    // reason to refuse.
    std::copy_n(std::vector<uint8_t>{0, 0, 1127 >> 8, 1127 & 255, 1}.begin(), 5,
                emptySequence.begin() + static_cast<std::ptrdiff_t>(tail + 36));
    cases.push_back({"sequence naming an empty table", emptySequence});
    for (const Case& c : cases) {
        // Refused before anything is restored: the main menu stays.
        EXPECT_FALSE(restore(c.bytes)) << c.name;
        EXPECT_FALSE(pausedKept()) << c.name;
        // Read straight through the stage, the level is restored and the stage kept as set up.
        core::RM::setRMS(game::Game::STORE_PAUSED,
                         core::newArray<int8_t>(std::vector<int8_t>(good.begin(), good.end())));
        // The slot holds the good record again at this point, so finding it empty afterwards
        // proves that this load dropped it. Otherwise the check would pass merely because the
        // refused restore had already emptied it.
        game->loadGameState(*core::RM::getDataInput(
            core::newArray<int8_t>(std::vector<int8_t>(c.bytes.begin(), c.bytes.end()))));
        EXPECT_FALSE(pausedKept()) << c.name;
        EXPECT_EQ(game->getLevel(), 0) << c.name;
        EXPECT_EQ(game->mCameraId, 0) << c.name << ": the camera of the fresh set-up";
        EXPECT_EQ(game->mAnimationId, -1) << c.name;
        EXPECT_EQ(moves(), 0) << c.name;
    }
    // The undamaged bytes still load after all the refusals, so the cases failed because of their
    // damage and left nothing behind that blocks a later restore.
    ASSERT_TRUE(restore(good));
    EXPECT_TRUE(pausedKept());
    EXPECT_EQ(game->mCameraId, 3);
}

TEST_F(Game3dSaveTest, ADamagedGamePartInFrontOfTheTailKeepsTheMenusAndAnOldRecordNeverRollsBack) {
    enterLevel({0, 0, 0, 0, 0, 0, -1, 0, 0, 0, false, 0}, 2000);
    game->mAchieved = 0b0101;
    game->mTapsHitTotal = 40;
    const std::vector<uint8_t> good = saved();
    // Location 99 in the game's part.
    std::vector<uint8_t> bad = good;
    // Bytes 4 to 7 are the record's second integer, high byte first, so only the last of them
    // carries the 99.
    bad[4] = 0;
    bad[5] = 0;
    bad[6] = 0;
    bad[7] = 99;
    game->startGame(0, false);
    game->executeAction(29);
    ASSERT_FALSE(restore(bad));
    EXPECT_FALSE(pausedKept());

    // Progress moves on after the save, so the record now holds older values than the running
    // game.
    game->mAchieved = 0b1010;
    game->mTapsHitTotal = 70;
    ASSERT_TRUE(restore(good));
    // The two sets of bits are merged: 0101 from the record and 1010 from the game give 1111. The
    // hit total keeps the larger of 40 and 70, not their sum.
    EXPECT_EQ(game->mAchieved, 0b1111);
    EXPECT_EQ(game->mTapsHitTotal, 70);
}
