#pragma once
// One section of the call-tree profiler: how often it ran and how long its outermost runs took.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace debug {

class ProfileNode : public std::enable_shared_from_this<ProfileNode> {
  public:
    explicit ProfileNode(core::String name) : mName(std::move(name)) {}
    virtual ~ProfileNode() = default;

    // The child of that name, made (as the newest, first child) when missing.
    virtual std::shared_ptr<ProfileNode> getChild(const core::String& name);
    virtual void start();
    // True when the outermost run has ended.
    virtual bool stop();

    core::String mName;
    int32_t mTotalTime = 0;
    int64_t mStartTime = 0;
    int32_t mCount = 0;
    int32_t mDepth = 0;
    std::shared_ptr<ProfileNode> mFirstChild;
    std::shared_ptr<ProfileNode> mNextSibling;
    std::weak_ptr<ProfileNode> mParent;  // weak: children must not keep their parent alive
    int32_t mChildCount = 0;
};

}  // namespace debug
