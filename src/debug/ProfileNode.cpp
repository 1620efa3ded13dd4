/*
 * Builds a tree of timed sections, where getChild links the nodes and paired start and stop calls
 * time them by nesting depth.
 */
#include "debug/ProfileNode.h"

#include "base/Arith.h"
#include "platform/Clock.h"

namespace debug {

std::shared_ptr<ProfileNode> ProfileNode::getChild(const core::String& name) {
    for (auto child = mFirstChild; child; child = child->mNextSibling)
        if (child->mName == name) return child;
    auto node = std::make_shared<ProfileNode>(name);
    ++mChildCount;
    node->mParent = weak_from_this();
    node->mNextSibling = mFirstChild;
    mFirstChild = node;
    return node;
}

void ProfileNode::start() {
    if (++mDepth == 1) mStartTime = platform::Clock::currentTimeMillis();
    ++mCount;
}

bool ProfileNode::stop() {
    // Nested runs add no time of their own: starts at 100 and 120 with stops at 150 and 180 add 80
    // once, while mCount grows by 2.
    if (--mDepth == 0 && mCount != 0) {
        int32_t elapsed = core::arith::toInt(platform::Clock::currentTimeMillis() - mStartTime);
        mTotalTime = core::arith::add(mTotalTime, elapsed);
    }
    return mDepth == 0;
}

}  // namespace debug
