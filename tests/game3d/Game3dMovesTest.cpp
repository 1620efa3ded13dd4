// The dancer's moves and the static view on the demo pack read straight into the resources (no
// game booted), with a renderer and graphics that write their calls down: which moves a level
// preloads, the pose-table rows each pose is rendered from, a sequence's moves on the real track,
// and the cross-fades of the poses by the beat.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Entry.h"
#include "app/StaticProxy.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "mathf/Matrix34.h"
#include "mathf/Vector3D.h"
#include "platform/Files.h"
#include "render3d/HNode.h"
#include "render3d/animation/AnimationInfo.h"
#include "render3d/animation/AnimationTrackRandomAccess.h"
#include "render3d/opengles/RendererGLES11.h"
#include "support/RecordingGraphics.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;
using core::RM;
using core::math::FM;

// The demo's ids: dancer 0's pose table, the two move sequences, the start positions, the moves.
constexpr int32_t kPoses = 1121, kSeqIntro = 1124, kSeqPower = 1125, kCentre = 1126, kLeft = 1127;
constexpr int32_t kIdle = 1111, kToprock = 1112, kCross = 1113, kDrop = 1114, kSixstep = 1115, kSpin = 1116,
                  kFreeze = 1117, kGetup = 1118, kWin = 1119, kLose = 1120;

// Records what the pose rendering and the static view ask of the renderer; no GL behind it.
class Recorder : public render3d::opengles::RendererGLES11 {
  public:
    Calls calls;
    int32_t nextTarget = 40;
    int32_t getLeft() override { return 0; }
    int32_t getTop() override { return 0; }
    int32_t getWidth() override { return 480; }
    int32_t getHeight() override { return 320; }
    void begin(const Graphics&, int32_t) override {}
    void begin2D(const Graphics&) override {}
    void end2D() override {}
    void end(int32_t) override {}
    void setBackground(int32_t, int32_t) override {}
    void renderScenes() override {}
    void setCamera(const core::Point3D&, const core::Point3D&) override {}
    void annotateObject(int32_t, const std::any&) override {}
    void setObject(int32_t, int32_t, int32_t) override {}
    void lockTexture(int32_t) override {}
    void discardTexture(int32_t) override {}
    int32_t createRenderTarget(int32_t, int32_t, int32_t) override { return ++nextTarget; }
    void makeSnapShot(int32_t texture) override { calls.push_back("snap " + std::to_string(texture)); }
};

// The real track, with the moves it is given and the schedule it makes written down.
class ScheduleTrack : public render3d::animation::AnimationTrackRandomAccess {
  public:
    using AnimationTrackRandomAccess::addAnimation;
    using AnimationTrackRandomAccess::AnimationTrackRandomAccess;
    std::vector<int32_t> ids;
    std::vector<std::shared_ptr<render3d::animation::AnimationInfo>> moves;
    void addAnimation(int32_t id, float start, float speed) override {
        ids.push_back(id);
        AnimationTrackRandomAccess::addAnimation(id, start, speed);
    }
    void appendAnimation(std::shared_ptr<render3d::animation::AnimationInfo> move) override {
        moves.push_back(move);
        AnimationTrackRandomAccess::appendAnimation(std::move(move));
    }
    void doClear() override {
        ids.clear();
        moves.clear();
        AnimationTrackRandomAccess::doClear();
    }
};

class Stage : public game3d::Game3d {
  public:
    Calls started;  // each single move: "animation@offset"
    void startAnimation(int32_t dancer, int32_t animation, int32_t start, int32_t offset) override {
        started.push_back(std::to_string(animation) + "@" + std::to_string(offset));
        Game3d::startAnimation(dancer, animation, start, offset);
    }
    using Game3d::mActiveTimeline;
    using Game3d::mAnimationId;
    using Game3d::mCharacter;
    using Game3d::mCharacterScale;
    using Game3d::mCurrentDancer;
    using Game3d::mLocation;
    using Game3d::mOptions;
    using Game3d::mPhysicalOrientation;
    using Game3d::mPlayState;
    using Game3d::mPoseTextures;
    using Game3d::mRenderer;
    using Game3d::mRootTransform;
    using Game3d::mSequenceMode;
    using Game3d::mSkeleton;
    using Game3d::mStartPositionResource;
    using Game3d::mTrack;
    using Game3d::mTutorial;
};

class Game3dMoves : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
        StaticProxy::initialiseAllStatics();
        oldRandom = FM::sRandomValue;
        oldRoot = platform::Files::resourceRoot();
        platform::Files::setResourceRoot(built.string());
        RM::reset();
        while (RM::load()) {
        }
        recorder = std::make_shared<Recorder>();
        stage = std::make_shared<Stage>();
        stage->ZELTinvokeconstructor();
        stage->mRenderer = recorder;
        stage->mSkeleton = render3d::HNode::create(game3d::Game3d::SKELETON);
        ASSERT_NE(stage->mSkeleton, nullptr);
        track = std::make_shared<ScheduleTrack>(stage->mSkeleton, u"UpperBody", u"GlobalSRT", 45);
        stage->mTrack = track;
        stage->mOptions = core::newArray<int32_t>(9);
    }
    void TearDown() override {
        if (!stage) return;
        stage.reset();
        RM::reset();
        platform::Files::setResourceRoot(oldRoot);
        if (!folder.empty()) testsupport::removeFolder(folder);
        FM::sRandomValue = oldRandom;
        StaticProxy::destroyAllStatics();
    }
    static void table(int32_t id, int32_t columns, const std::vector<int32_t>& cells) {
        RM::setResource(core::newArray<int32_t>(cells), id, 4, columns,
                        static_cast<int32_t>(cells.size()) / columns);
    }
    static core::IntArray event(int32_t type, int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8) {
        return core::newArray<int32_t>(std::vector<int32_t>{0, type, 0, 0, p4, p5, p6, p7, p8});
    }
    // The static view at beat b: each pose drawn as "texture@alpha".
    std::string staticView(float beat, bool playState = true) {
        auto play = std::make_shared<game::PlayState>();
        play->mBeatPos = beat;
        stage->mPlayState = playState ? play : nullptr;
        auto g = std::make_shared<RecordingGraphics>();
        stage->drawStaticView(g);
        std::string out;
        int alpha = -1;
        for (const std::string& c : g->calls) {
            if (c.rfind("setAlpha ", 0) == 0) alpha = std::stoi(c.substr(9));
            if (c.rfind("drawImageAligned", 0) != 0) continue;
            const std::string args = c.substr(c.find(' ') + 1);
            out += (out.empty() ? "" : " ") + args.substr(0, args.find(',')) +
                   (c.rfind("drawImageAlignedRotated", 0) == 0 ? "@" + std::to_string(alpha) : "");
        }
        return out;
    }

    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    std::string oldRoot, folder;
    int64_t oldRandom = 0;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Stage> stage;
    std::shared_ptr<ScheduleTrack> track;
};

}  // namespace

// The level's timeline names the moves to preload: every row of a type-3 sequence that the
// player's dancer performs (all of them in the tutorial) and each type-4 move, nothing else. The
// demo's moves are made to come from files of their own in a fixture folder, so each load shows.
TEST_F(Game3dMoves, PreloadLoadsThePlayersSequencesOrAllInTheTutorialAndEverySingleMove) {
    folder = testsupport::makeTempFolder("game3dmoves");
    const std::vector<int32_t> moves = {kIdle, kToprock, kCross, kDrop, kSixstep,
                                        kSpin, kFreeze,  kGetup, kWin,  kLose};
    for (int32_t id : moves)
        testsupport::writeBytes(folder + "/r" + std::to_string(id) + ".bin",
                                respack::Entry::intTable(1, 1, {id}).encode());
    platform::Files::setResourceRoot(folder);
    constexpr int32_t kPlayer = 2, kOpponent = 1;
    const auto seq = [](int32_t table, int32_t dancer, int32_t who) {
        return event(3, table, kCentre, dancer, 0, who);
    };
    struct Case {
        const char* what;
        bool tutorial;
        std::vector<core::IntArray> timeline;
        std::set<int32_t> loaded;
    };
    const Case cases[] = {
        {"the player's sequence; one the player is named for but another dancer performs",
         false,
         {seq(kSeqIntro, kPlayer, 1), seq(kSeqPower, kOpponent, 1)},
         {kToprock, kCross}},
        {"the opponent's sequence",
         false,
         {seq(kSeqPower, kOpponent, 0)},
         {kDrop, kSixstep, kSpin, kFreeze, kGetup}},
        {"named for the opponent, performed by the player", false, {seq(kSeqPower, kPlayer, 0)}, {}},
        {"the tutorial loads every sequence",
         true,
         {seq(kSeqIntro, kPlayer, 1), seq(kSeqPower, kOpponent, 1)},
         {kToprock, kCross, kDrop, kSixstep, kSpin, kFreeze, kGetup}},
        {"single moves of either dancer; a camera, a sound and a sequence of no table load nothing",
         false,
         {event(4, kWin, kOpponent, 0, 0, 0), event(7, kLose, 0, 0, 0, 0), event(5, kLose, 0, 0, 0, 0),
          seq(-1, kPlayer, 1)},
         {kWin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t id : moves) RM::unload(id);
        stage->mCharacter = kPlayer;
        stage->mTutorial = c.tutorial;
        stage->mActiveTimeline = std::make_shared<std::vector<core::IntArray>>(c.timeline);
        stage->preloadAnimations();
        std::set<int32_t> loaded;
        for (int32_t id : moves)
            if (RM::isLoaded(id)) loaded.insert(id);
        EXPECT_EQ(loaded, c.loaded);
    }
}

// Each pose texture gets the move and offset of pose-table row (i + start) mod rows, from a
// random start row; a pose table without rows renders nothing.
TEST_F(Game3dMoves, PosesComeFromThePoseRowsInCyclicOrderFromTheRandomStartRow) {
    const int32_t dancer = 0;
    ASSERT_EQ(RM::getValue(game::Game::DANCERS, dancer, 18), kPoses);
    struct Case {
        std::vector<int32_t> rows;  // animation, offset
        int32_t start;
        Calls started;
    };
    const Case cases[] = {
        {{kToprock, 100, kDrop, 200, kSpin, 300},
         2,
         {"1116@300", "1112@100", "1114@200", "1116@300", "1112@100", "1114@200", "1116@300", "1112@100"}},
        {{kIdle, 10, kToprock, 20, kCross, 30, kDrop, 40, kSixstep, 50, kSpin, 60, kFreeze, 70, kGetup, 80},
         5,
         {"1116@60", "1117@70", "1118@80", "1111@10", "1112@20", "1113@30", "1114@40", "1115@50"}},
        {{kWin, 450}, 0, Calls(8, "1119@450")},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size() / 2);
        if (c.rows.empty())
            RM::setResource(core::newArray<int32_t>(0), kPoses, 4, 2, 0);
        else
            table(kPoses, 2, c.rows);
        const int32_t rows = static_cast<int32_t>(c.rows.size() / 2);
        // A seed whose first draw picks the start row.
        if (rows > 0) {
            int64_t seed = 1;
            for (;; ++seed) {
                FM::sRandomValue = seed;
                if (FM::getRandom(rows) == c.start) break;
            }
            FM::sRandomValue = seed;
        }
        stage->started.clear();
        recorder->calls.clear();
        stage->mPoseTextures = core::newArray<int32_t>(8);
        stage->generateSnapshots(dancer, stage->mPoseTextures);
        EXPECT_EQ(stage->started, c.started);
        Calls snaps;
        for (int i = 0; i < (rows > 0 ? 8 : 0); ++i) {
            EXPECT_GT((*stage->mPoseTextures)[i], 0);
            snaps.push_back("snap " + std::to_string((*stage->mPoseTextures)[i]));
        }
        EXPECT_EQ(recorder->calls, snaps) << "pose i into texture i";
        EXPECT_EQ(stage->mAnimationId, -1);
        EXPECT_EQ(track->getAnimationCount(), 0) << "the track is left empty";
    }
}

// A sequence's first move starts at the level time, each further one where the one before ends;
// the dancer starts at entries 9 to 11 of the start-position resource over 1024.
TEST_F(Game3dMoves, SequencesPlayBackToBackFromTheirStartPosition) {
    constexpr int32_t kShortStart = 1128, kGappy = 1129, kNoFirst = 1130;
    RM::setResource(core::newArray<int32_t>(std::vector<int32_t>(11, 512)), kShortStart, 4, 11, 1);
    table(kGappy, 1, {kDrop, -1, kSpin});  // -1 is no move
    table(kNoFirst, 1, {-1, kSpin, kDrop});
    struct Case {
        int32_t sequence, startPosition, start, offset;
        std::vector<int32_t> scheduled;
        const char* root;
    };
    const Case cases[] = {
        {kSeqIntro, kCentre, 0, 0, {kToprock, kCross, kToprock}, "0 0 0"},
        {kSeqPower, kLeft, 10000, 250, {kDrop, kSixstep, kSpin, kFreeze, kGetup}, "-0.5 0 0.25"},
        {kGappy, kLeft, 3000, 0, {kDrop, kSpin}, "-0.5 0 0.25"},
        {kNoFirst, kCentre, 4000, 0, {kSpin, kDrop}, "0 0 0"},
        {kSeqIntro, kShortStart, 500, 0, {kToprock, kCross, kToprock}, "0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        stage->startAnimationTrack(1, c.sequence, c.startPosition, c.start, c.offset);
        ASSERT_EQ(track->moves.size(), c.scheduled.size());
        std::vector<int32_t> scheduled;
        for (int32_t id : track->ids)
            if (id != -1) scheduled.push_back(id);
        EXPECT_EQ(scheduled, c.scheduled);
        EXPECT_FLOAT_EQ(track->moves[0]->getStartTime(), static_cast<float>(c.start) / 1000.0f);
        for (std::size_t i = 0; i < track->moves.size(); ++i) {
            EXPECT_GT(track->moves[i]->getEndTime(), track->moves[i]->getStartTime()) << i;
            if (i > 0) {
                EXPECT_EQ(track->moves[i]->getStartTime(), track->moves[i - 1]->getEndTime()) << i;
            }
        }
        EXPECT_FLOAT_EQ(track->getTimeOffset(), static_cast<float>(c.offset) / 1000.0f);
        mathf::Vector3D t;
        stage->mRootTransform->getTranslation(t);
        char root[64];
        std::snprintf(root, sizeof root, "%g %g %g", double(t.x), double(t.y), double(t.z));
        EXPECT_EQ(std::string(root), c.root);
        EXPECT_EQ(stage->mAnimationId, c.sequence);
        EXPECT_TRUE(stage->mSequenceMode);
        EXPECT_EQ(stage->mStartPositionResource, c.startPosition);
        EXPECT_EQ(stage->mCurrentDancer, 1);
        EXPECT_FLOAT_EQ(stage->mCharacterScale, stage->getCharacterScale(1));
    }
    // A single move afterwards replaces the sequence, at its own start, from the origin.
    stage->startAnimation(2, kWin, 7000, 0);
    ASSERT_EQ(track->moves.size(), 1u);
    EXPECT_FLOAT_EQ(track->moves[0]->getStartTime(), 7.0f);
    EXPECT_FALSE(stage->mSequenceMode);
    mathf::Vector3D t;
    stage->mRootTransform->getTranslation(t);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
}

// While a tapline runs, pose i mod 8 shows for four beats, with pose i - 1 fading out over it in
// the first half beat; the location's picture (the tutorial's in the tutorial) when option 4 is
// set.
TEST_F(Game3dMoves, TheStaticViewCrossFadesThePosesByTheBeat) {
    stage->mPoseTextures = core::newArray<int32_t>(std::vector<int32_t>{11, 12, 13, 14, 15, 16, 17, 18});
    stage->mPhysicalOrientation.store(1);
    struct Case {
        float beat;
        const char* drawn;
    };
    for (const Case& c :
         {Case{0.0f, "11@255 18@255"}, Case{0.25f, "11@255 18@127"}, Case{0.49f, "11@255 18@5"},
          Case{0.5f, "11@255"}, Case{3.99f, "11@255"}, Case{4.0f, "12@255 11@255"},
          Case{4.25f, "12@255 11@127"}, Case{6.0f, "12@255"}, Case{28.0f, "18@255 17@255"},
          Case{32.0f, "11@255 18@255"}, Case{33.0f, "11@255"}, Case{1001.0f, "13@255"}})
        EXPECT_EQ(staticView(c.beat), c.drawn) << c.beat;
    EXPECT_EQ(staticView(2.0f, false), "11@255 18@255") << "no play state: beat 0";
    for (float b : {-1.0f, std::nanf(""), 1.0e30f}) EXPECT_EQ(staticView(b), "11@255 18@255") << b;

    // Centred on the viewport, turned by the physical orientation.
    for (auto [orientation, angle] : {std::pair{1, 512}, {2, -256}, {3, 512}, {4, 256}}) {
        stage->mPhysicalOrientation.store(orientation);
        auto g = std::make_shared<RecordingGraphics>();
        stage->mPlayState = nullptr;
        stage->drawStaticView(g);
        EXPECT_NE(std::find(g->calls.begin(), g->calls.end(),
                            "drawImageAlignedRotated 11,240,160,3," + std::to_string(angle)),
                  g->calls.end())
            << orientation;
    }

    // Poses never made draw nothing.
    stage->mPoseTextures = core::newArray<int32_t>(8);
    EXPECT_EQ(staticView(0.0f), "");

    (*stage->mOptions)[4] = 1;
    stage->mLocation = 2;
    EXPECT_EQ(staticView(0.0f), std::to_string(RM::getValue(game::Game::LOCATIONS, 2, 12)));
    stage->mTutorial = true;
    EXPECT_EQ(staticView(0.0f), "2205");
}

// Each outro's dance as the player sees it: the player's row of the outro timeline on the real
// track, sampled every eighth of a second over the outro's four seconds. After a medal the hands
// go up over the head; after a loss the arms hang (the hands never lift from the sides, more than
// 0.4 below the shoulders) and the head, once it has sunk, stays down to the end.
TEST_F(Game3dMoves, TheWonOutroRaisesTheArmsAndTheLostOneHangsTheHead) {
    constexpr int32_t kPlayer = 0;
    struct Sample {
        float handOverHead = -1e9f, handOverShoulder = -1e9f, standingHead = 0, laterHead = -1e9f;
    };
    auto dance = [&](int32_t outro) {
        Sample out;
        bool started = false;
        for (int32_t r = 0; r < RM::getHeight(outro); ++r)
            if (RM::getValue(outro, r, 1) == 3 && RM::getValue(outro, r, 6) == kPlayer) {
                stage->startAnimationTrack(kPlayer, RM::getValue(outro, r, 4), RM::getValue(outro, r, 5), 0,
                                           RM::getValue(outro, r, 7));
                started = true;
            }
        EXPECT_TRUE(started) << outro;
        auto y = [&](const char16_t* name) {
            mathf::Vector3D v;
            stage->mSkeleton->findInHierarchy(name)->getWorldTransform().getTranslation(v);
            return v.y;
        };
        for (float t = 0; t <= 4.0f; t += 0.125f) {
            track->update(t);
            stage->mSkeleton->updateWorld(*stage->mRootTransform);
            const float head = y(u"Head"), shoulder = std::min(y(u"LeftArm"), y(u"RightArm"));
            const float hand = std::max(y(u"LeftHand"), y(u"RightHand"));
            if (t == 0) out.standingHead = head;
            if (t >= 2.0f) out.laterHead = std::max(out.laterHead, head);
            out.handOverHead = std::max(out.handOverHead, hand - head);
            out.handOverShoulder = std::max(out.handOverShoulder, hand - shoulder);
        }
        return out;
    };
    const Sample won = dance(2573);
    EXPECT_GT(won.handOverHead, 0.0f) << "the winner's hands over his head";
    const Sample lost = dance(2523);
    EXPECT_LT(lost.handOverShoulder, -0.4f) << "the beaten dancer's arms lift";
    EXPECT_LT(lost.laterHead, lost.standingHead - 0.1f) << "the beaten dancer's head comes up again";
}
