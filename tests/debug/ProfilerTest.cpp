/*
 * Checks the profiler's tree of named nodes, its timing of nested runs on a hand-driven clock, and
 * the shared statics between creation and destruction.
 */
#include <gtest/gtest.h>

#include "debug/Profiler.h"
#include "platform/Clock.h"

using debug::ProfileNode;
using debug::Profiler;

TEST(ProfileNode, ChildrenAreFoundByNameAndKeptNewestFirst) {
    auto root = std::make_shared<ProfileNode>(u"root");
    auto a = root->getChild(u"a");
    EXPECT_EQ(root->getChild(u"a"), a);
    EXPECT_EQ(root->mChildCount, 1);
    auto b = root->getChild(u"b");
    EXPECT_EQ(root->mFirstChild, b);
    EXPECT_EQ(b->mNextSibling, a);
    EXPECT_EQ(root->mChildCount, 2);
    // The link upwards is weak, so parent and child don't keep each other alive.
    EXPECT_EQ(a->mParent.lock(), root);
}

TEST(ProfileNode, NestedRunsCountEveryStartButTimeTheOutermostOnce) {
    platform::ManualClock clock(1'700'000'000'000);
    platform::Clock::setManual(&clock);
    ProfileNode n(u"n");
    n.start();
    clock.advance(5);
    n.start();
    clock.advance(7);
    // The inner stop adds no time; the outer one adds 5 + 7 = 12, not 19.
    EXPECT_FALSE(n.stop());
    EXPECT_TRUE(n.stop());
    EXPECT_EQ(n.mCount, 2);
    EXPECT_EQ(n.mTotalTime, 12);

    ProfileNode idle(u"idle");
    EXPECT_FALSE(idle.stop());
    EXPECT_EQ(idle.mTotalTime, 0);
    // The clock is a local, so the global pointer must be dropped before it dies.
    platform::Clock::setManual(nullptr);
}

TEST(Profiler, StaticsLiveFromSetUpToTearDown) {
    Profiler::Profiler_globalStaticCreate();
    ASSERT_TRUE(Profiler::mTree);
    EXPECT_EQ(Profiler::mTree->mName, u"[total]");
    EXPECT_EQ(Profiler::mCurrentNode, Profiler::mTree);
    // Holding the old root keeps its address from being reused, so the inequality below proves a
    // new one.
    auto old = Profiler::mTree;
    Profiler::clear();
    EXPECT_NE(Profiler::mTree, old);
    EXPECT_TRUE(Profiler::mFlatNodes && Profiler::mFlatNodes->empty());
    Profiler::Profiler_globalStaticDestroy();
    EXPECT_FALSE(Profiler::mTree || Profiler::mCurrentNode || Profiler::mFlatNodes);
    EXPECT_TRUE(Profiler::TOTAL.empty());
}
