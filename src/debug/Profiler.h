#pragma once
// The call-tree profiler's statics: a root node "[total]" and the node sections count under.
#include <memory>
#include <unordered_map>

#include "base/Types.h"
#include "debug/ProfileNode.h"

namespace debug {

class Profiler {
  public:
    static void clear();

    static core::String TOTAL;  // "[total]" between set-up and tear-down
    static std::shared_ptr<ProfileNode> mTree;
    static std::shared_ptr<ProfileNode> mCurrentNode;
    // Nothing fills it; kept because the statics' lifecycle includes it.
    static std::shared_ptr<std::unordered_map<core::String, std::shared_ptr<ProfileNode>>> mFlatNodes;

    static void Profiler_globalStaticCreate();
    static void Profiler_globalStaticDestroy();
};

}  // namespace debug
