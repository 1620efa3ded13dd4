#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "AnimationContent.h"
#include "AnimationFixtures.h"
#include "render3d/animation/Animation.h"
#include "render3d/animation/AnimationInfo.h"
#include "render3d/animation/AnimationTrackRandomAccess.h"

using namespace animtest;
using render3d::HNode;
using render3d::animation::AnimationInfo;
using render3d::animation::AnimationTrackRandomAccess;

// Allocations counted while a test asks for it: playing must not allocate. (The replacement pair
// is malloc and free underneath, which GCC takes for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace
void* operator new(std::size_t n) {
    if (gCounting) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const float kQuarter = std::sqrt(0.5f);

// A move whose "UpperBody" goes from one pose to another over `duration` seconds, and whose node
// "a" shows the local time played in its translation's x.
respack::AnimationData move(float duration, std::array<float, 3> p0, std::array<float, 4> q0,
                            std::array<float, 3> p1, std::array<float, 4> q1) {
    return {duration,
            {translation("UpperBody", {{0, duration}, {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}}),
             rotation("UpperBody", {{0, duration}, {q0[0], q0[1], q0[2], q0[3], q1[0], q1[1], q1[2], q1[3]}}),
             translation("a", {{0, duration}, {0, 0, 0, duration, 0, 0}})}};
}
respack::AnimationData still(float duration) {
    return move(duration, {0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0});
}

void expectMatrix(const mathf::Matrix34& m, std::array<float, 12> want, float eps = 1e-5f) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], want[i], eps) << "element " << i;
}
constexpr std::array<float, 12> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class Track : public Fixture {
  protected:
    std::shared_ptr<HNode> root = skeleton();
    AnimationTrackRandomAccess track{root, u"UpperBody", u"GlobalSRT", 45};
    // The local time the last update played (node "a" records it).
    float played() { return root->findInHierarchy(u"a")->getAnimationTranslationBuffer()->x; }
};

}  // namespace

// The alignment of a second move against the first, for the cases the flags select.
TEST_F(Track, AlignmentTable) {
    struct Case {
        const char* what;
        int32_t flags;
        respack::AnimationData first, second;
        std::array<float, 12> alignment;
    };
    const Case cases[] = {
        {"positions on the floor carried over, own height kept",
         45,
         move(1, {0, 0, 0}, {1, 0, 0, 0}, {3, 1, 4}, {1, 0, 0, 0}),
         move(1, {0, 2, 0}, {1, 0, 0, 0}, {0, 2, 0}, {1, 0, 0, 0}),
         {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 4}},
        {"a quarter turn about y, pivoting on the start",
         45,
         move(1, {1, 0, 2}, {1, 0, 0, 0}, {1, 0, 2}, {kQuarter, 0, kQuarter, 0}),
         move(1, {1, 0, 2}, {1, 0, 0, 0}, {1, 0, 2}, {1, 0, 0, 0}),
         // R·(p - ns) + p: x -> -z, z -> x; (1, 0, 2) stays where it is.
         {0, 0, -1, 0, 1, 0, 1, 0, 0, -1, 0, 3}},
        {"no heading bits: no turn", 5,
         move(1, {1, 0, 2}, {1, 0, 0, 0}, {1, 0, 2}, {kQuarter, 0, kQuarter, 0}),
         move(1, {1, 0, 2}, {1, 0, 0, 0}, {1, 0, 2}, {1, 0, 0, 0}), kIdentity},
        {"flags 0: no alignment", 0, move(1, {0, 0, 0}, {1, 0, 0, 0}, {3, 1, 4}, {1, 0, 0, 0}), still(1),
         kIdentity},
        // The end falls between keys, where the lerped rotation is short by a factor 0.707: the
        // turn is still a rotation, not a rotation and a shrink.
        {"an end between keys",
         45,
         {0.5f,
          {translation("UpperBody", {{0}, {0, 0, 0}}),
           rotation("UpperBody", {{0, 1}, {1, 0, 0, 0, 0, 0, 1, 0}})}},
         still(1),
         {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"no channels for the reference node",
         45,
         {1, {translation("a", {{0}, {1, 1, 1}})}},
         move(1, {2, 0, 2}, {1, 0, 0, 0}, {2, 0, 2}, {1, 0, 0, 0}),
         {1, 0, 0, 0, 1, 0, 0, 0, 1, -2, 0, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(60, c.first);
        put(61, c.second);
        AnimationTrackRandomAccess t(root, u"UpperBody", u"GlobalSRT", c.flags);
        t.addAnimation(60, 1.0f);
        t.addAnimation(61, 1.0f);
        ASSERT_EQ(t.getAnimationCount(), 2);
        t.update(0.0f);
        expectMatrix(t.getCurrentAnimationInfo()->getAlignment(), kIdentity);  // the first move
        expectMatrix(root->getLocalTransform(), kIdentity);
        t.update(c.first.duration + 0.25f);
        expectMatrix(t.getCurrentAnimationInfo()->getAlignment(), c.alignment);
        expectMatrix(root->getLocalTransform(), c.alignment);
    }
    // The first example's start is shown at (3, 2, 4).
    root->getLocalTransform().setIdentity();
    put(60, cases[0].first);
    put(61, cases[0].second);
    track.addAnimation(60, 1.0f);
    track.addAnimation(61, 1.0f);
    track.update(1.0f + 1e-3f);
    root->updateWorld(mathf::Matrix34());
    const auto& w = root->findInHierarchy(u"UpperBody")->getWorldTransform().m;
    EXPECT_NEAR(w[9], 3, 1e-5);
    EXPECT_NEAR(w[10], 2, 1e-5);
    EXPECT_NEAR(w[11], 4, 1e-5);
}

// Spans on the time line and the move the walk plays, chained, explicit and offset.
TEST_F(Track, SpansAndTheWalk) {
    put(70, still(2));
    put(71, still(3));
    put(72, still(1));
    track.addAnimation(70, 1.0f);
    track.addAnimation(71, 1.0f);
    AnimationInfo* first = track.getCurrentAnimationInfo();
    AnimationInfo* second = track.getLastAnimationInfo();
    EXPECT_EQ(first->getStartTime(), 0.0f);
    EXPECT_EQ(first->getEndTime(), 2.0f);
    EXPECT_EQ(second->getStartTime(), 2.0f);
    EXPECT_EQ(second->getEndTime(), 5.0f);
    EXPECT_EQ(track.getEndTime(), 5.0f);

    struct Step {
        float t;
        int32_t index;
        float played;
    };
    // At 2 the walk keeps the move it was on; outside the chain the end moves hold their keys.
    for (Step s : {Step{1, 0, 1},
                   {2, 0, 2},
                   {3, 1, 1},
                   {2, 1, 0},
                   {-1, 0, 0},
                   {9, 1, 3},
                   {2, 1, 0},
                   {0.5f, 0, 0.5f}}) {
        track.update(s.t);
        SCOPED_TRACE(s.t);
        EXPECT_EQ(track.getCurrentIndex(), s.index);
        EXPECT_EQ(track.getCurrentAnimation(), track.getCurrentAnimationInfo()->getAnimation().get());
        EXPECT_FLOAT_EQ(played(), s.played);
        EXPECT_FALSE(track.isFinished());
    }

    track.setTimeOffsetInMS(1500);
    track.update(0.5f);  // track time 2.0, index on the first move
    EXPECT_EQ(track.getCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(played(), 2.0f);
    track.setTimeOffsetInMS(0);

    // Speed 2 takes half the time; a speed that is not above 0 schedules nothing.
    track.addAnimation(72, 2.0f);
    EXPECT_FLOAT_EQ(track.getLastAnimationInfo()->getStartTime(), 5.0f);
    EXPECT_FLOAT_EQ(track.getLastAnimationInfo()->getEndTime(), 5.5f);
    for (float speed : {0.0f, -1.0f, std::nanf("")}) track.addAnimation(72, speed);
    track.addAnimation(999, 1.0f);  // no such resource
    EXPECT_EQ(track.getAnimationCount(), 3);
    AnimationInfo direct;
    EXPECT_THROW(direct.init(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), core::Exception);

    // After clear, chaining starts at 0 again and the first move is not aligned to the old chain.
    track.clear();
    EXPECT_TRUE(track.isFinished());
    EXPECT_EQ(track.getEndTime(), 5.5f);
    track.addAnimation(71, 1.0f);
    EXPECT_EQ(track.getCurrentAnimationInfo()->getStartTime(), 0.0f);
    expectMatrix(track.getCurrentAnimationInfo()->getAlignment(), kIdentity);
}

// Explicit start times may leave a gap or an empty track; the walk ends either way.
TEST_F(Track, GapsAndEmptyTracks) {
    track.update(3.0f);
    EXPECT_EQ(track.getCurrentIndex(), 0);
    EXPECT_EQ(track.getCurrentAnimation(), nullptr);
    EXPECT_TRUE(track.isFinished());

    put(80, still(2));
    track.addAnimation(80, 1.0f, 1.0f);  // 1 to 3
    track.update(0.0f);                  // before the first start: its first keys
    EXPECT_EQ(track.getCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(played(), 0.0f);
    track.addAnimation(80, 6.0f, 1.0f);  // 6 to 8, a gap from 3 to 6
    for (float from : {2.0f, 7.0f}) {
        track.update(from);
        track.update(4.5f);
        EXPECT_EQ(track.getCurrentIndex(), 0) << "from " << from;
        EXPECT_FLOAT_EQ(played(), 2.0f);  // the earlier move's last keys
    }
    track.update(7.0f);
    EXPECT_EQ(track.getCurrentIndex(), 1);
}

// Demo moves chained on the dancer skeleton: "UpperBody" goes on from where each move ended,
// with no jump at a boundary, and a frame of play allocates nothing.
TEST_F(Track, DemoChainsRunWithoutJumps) {
    testsupport::putBytes(respack::kDancerSkeletonId, respack::writeSkeleton(respack::dancerSkeleton()));
    const std::vector<std::vector<std::string>> chains = {
        {"toprock", "drop", "sixstep"}, {"sixstep", "sixstep", "spin"}, {"idle", "toprock_cross", "toprock"}};
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain[0] + " " + chain[1] + " " + chain[2]);
        auto dancer = HNode::create(respack::kDancerSkeletonId);
        ASSERT_TRUE(dancer);
        AnimationTrackRandomAccess t(dancer, u"UpperBody", u"GlobalSRT", 45);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            put(static_cast<int32_t>(1111 + i), respack::demoMove(chain[i]));
            t.addAnimation(static_cast<int32_t>(1111 + i), 1.0f);
        }
        auto upper = dancer->findInHierarchy(u"UpperBody");
        auto head = dancer->findInHierarchy(u"Head");
        const mathf::Matrix34 place;
        float last[3] = {}, lastHead[3] = {}, biggest = 0;
        const int frames = static_cast<int>(t.getEndTime() * 30) + 1;
        int allocations = 0;
        for (int f = 0; f <= frames; ++f) {
            gAllocations = 0;
            gCounting = true;
            t.update(f / 30.0f);
            dancer->updateWorld(place);
            gCounting = false;
            allocations += gAllocations;
            const auto& w = upper->getWorldTransform().m;
            const auto& h = head->getWorldTransform().m;
            if (f > 0) {
                const float step = std::hypot(w[9] - last[0], w[10] - last[1], w[11] - last[2]);
                const float headStep =
                    std::hypot(h[9] - lastHead[0], h[10] - lastHead[1], h[11] - lastHead[2]);
                biggest = std::max({biggest, step, headStep});
            }
            for (int i = 0; i < 3; ++i) last[i] = w[9 + i], lastHead[i] = h[9 + i];
        }
        EXPECT_EQ(allocations, 0);
        // The fastest of these moves travels about 1.5 units a second, 0.05 a frame.
        EXPECT_LT(biggest, 0.08f);
        EXPECT_EQ(t.getCurrentIndex(), 2);
    }
}
