#include "render3d/animation/AnimationTrackRandomAccess.h"

#include "render3d/animation/AnimationInfo.h"

namespace render3d::animation {

AnimationInfo* AnimationTrackRandomAccess::getLastAnimationInfo() const {
    return mMoves.empty() ? nullptr : mMoves.back().get();
}

AnimationInfo* AnimationTrackRandomAccess::getCurrentAnimationInfo() const {
    if (mMoves.empty()) return nullptr;
    return mMoves[static_cast<std::size_t>(mCurrent)].get();
}

void AnimationTrackRandomAccess::appendAnimation(std::shared_ptr<AnimationInfo> move) {
    mMoves.push_back(std::move(move));
}

void AnimationTrackRandomAccess::doClear() {
    mMoves.clear();
    mCurrent = 0;
}

void AnimationTrackRandomAccess::update(float time, bool) {
    const float tt = time + mTimeOffset;
    const int32_t n = getAnimationCount();
    int32_t k = mCurrent;
    int step = 0;  // the direction of the last step
    AnimationInfo* found = nullptr;
    while (k >= 0 && k < n) {
        AnimationInfo* m = mMoves[static_cast<std::size_t>(k)].get();
        const int want = tt < m->getStartTime() ? -1 : tt > m->getEndTime() ? 1 : 0;
        if (want == 0) {
            found = m;
            break;
        }
        if (want == -step) {
            // The time lies in a gap between two explicitly timed moves: play the earlier.
            if (step > 0) --k;
            found = mMoves[static_cast<std::size_t>(k)].get();
            break;
        }
        step = want;
        k += want;
        mCurrent = k;
    }
    if (found) {
        mCurrent = k;
    } else {
        // Past either end of the list, or an empty list: the index stays a valid one (0 when
        // there is none) and the move at the end is played.
        mCurrent = n == 0 ? 0 : (k < 0 ? 0 : (k > n - 1 ? n - 1 : k));
        found = getCurrentAnimationInfo();
    }
    if (found) found->update(tt, 1.0f);
}

}  // namespace render3d::animation
