/*
 * Holds the profiler's static tree, which clear rebuilds with the root as the current node and
 * tear-down releases.
 */
#include "debug/Profiler.h"

namespace debug {

core::String Profiler::TOTAL;
std::shared_ptr<ProfileNode> Profiler::mTree;
std::shared_ptr<ProfileNode> Profiler::mCurrentNode;
std::shared_ptr<std::unordered_map<core::String, std::shared_ptr<ProfileNode>>> Profiler::mFlatNodes;

void Profiler::clear() {
    mTree = std::make_shared<ProfileNode>(TOTAL);
    mFlatNodes = std::make_shared<std::unordered_map<core::String, std::shared_ptr<ProfileNode>>>();
    mCurrentNode = mTree;
}

void Profiler::Profiler_globalStaticCreate() {
    // Must come before clear, which copies TOTAL into the root's name.
    TOTAL = u"[total]";
    clear();
}

void Profiler::Profiler_globalStaticDestroy() {
    TOTAL.clear();
    mTree.reset();
    mCurrentNode.reset();
    mFlatNodes.reset();
}

}  // namespace debug
