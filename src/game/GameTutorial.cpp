// The tutorial level's lessons: the explanation of a step over the dimmed level, the judgement of
// the tap section that followed it, and the feedback drawn while the player taps.
#include <algorithm>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "gui/Widget.h"
#include "layout/Region.h"

namespace game {

namespace {

constexpr int32_t kTutorialTable = 2019;
constexpr int32_t kTextWidgetType = 15;
constexpr int32_t kImageWidgetType = 12;
constexpr int32_t kBoxWidget = 28;
constexpr int32_t kMarkerLeft = 2794;
constexpr int32_t kMarkerRight = 2803;
// Measured in level time. The text and the missed-button marker share both this span and one start
// time.
constexpr int32_t kFeedbackMs = 1000;

// Gives -1 for a step or column beyond the table, the same value that showTutorial takes to mean a
// step without a picture.
int32_t tutorialValue(int32_t step, int32_t column) {
    if (step < 0 || step >= core::RM::getHeight(kTutorialTable) ||
        column >= core::RM::getWidth(kTutorialTable))
        return -1;
    return core::RM::getValue(kTutorialTable, step, column);
}

}  // namespace

void Game::showTutorial(int32_t step) {
    mTutorialStep = step;
    mTutorialPhase = step;
    // Clears what is left of the last tap section, or its feedback would be drawn over the new
    // step.
    mTutorialMissedButton = -1;
    mTutorialFeedbackText = -1;

    const WidgetRef root = getGuiRoot();
    if (!root) return;
    const WidgetRef text = root->findByWidgetType(kTextWidgetType);
    const WidgetRef picture = root->findByWidgetType(kImageWidgetType);
    const WidgetRef box = root->findByID(kBoxWidget);
    const int32_t image = tutorialValue(step, 2);
    const int32_t m = mMenuMargin;

    if (box) {
        box->setLayout(6);
        box->setSpacing(m, 4 * m);
    }
    if (text) {
        // One bit for each step already judged: step 2 is bit value 4. Steps outside 0 to 31 have
        // no bit and always show the first text.
        const bool retry = step >= 0 && step < 32 && (mTutorialTriedSteps & (1 << step)) != 0;
        text->setTextRecursive(tutorialValue(step, retry ? 1 : 0));
        text->setSpacing(m, m);
        if (image == -1) {
            // Below the dancer, who stands in the middle of the stage, centred as it is wrapped.
            text->setAnchor(33);
            text->setAlignment(33);
        } else {
            text->setAnchor(36);
            text->setAlignment(36);
            const int32_t width = mViewPort ? mViewPort->getWidth() : getScreenWidth();
            // Leaves one margin on either side: a view 480 wide with a margin of 10 gives 460.
            text->setFixedSize(width - 2 * m, 0);
        }
    }
    if (picture) {
        picture->setImageRecursive(image);
        picture->setColor(static_cast<int32_t>(0xFFFFFFFF));
        picture->setAnchor(40);
        picture->setAlignment(40);
    }
    // Must come last, since the texts, images and spacing set above change the sizes that the
    // layout works with.
    if (mLayoutRect) root->validate(*mLayoutRect, *this);
}

void Game::evaluateTutorial(int32_t step) {
    // Reset first, so that an unknown step or a missing play state counts as not passed.
    mTutorialPassed = false;
    if (mPlayState) {
        const PlayState& s = *mPlayState;
        switch (step) {
            // The share is cut to a whole percent and must exceed 40: 2 of 5 gives 40 and fails, 5
            // of 12 gives 41 and passes.
            case 0:
                // A section without taps has no share of hits: the lesson is not passed.
                mTutorialPassed = s.mTapCount > 0 && s.mHits * 100 / s.mTapCount > 40;
                break;
            case 1:
                // The mask 2 is this step's own bit, so a second attempt passes even without a
                // perfect.
                mTutorialPassed = s.mPerfects >= 1 || (mTutorialTriedSteps & 2) != 0;
                break;
            case 2:
                mTutorialPassed = s.mHeldTime >= 8001;
                break;
            case 3:
                mTutorialPassed = s.mHeldTime >= 5001;
                break;
            default:
                break;
        }
    }
    // Set after the judgement and whatever its result. Set earlier, step 1 would find its own bit
    // and pass at the first attempt.
    if (step >= 0 && step < 32) mTutorialTriedSteps |= 1 << step;
}

void Game::drawTutorialFeedback(const GraphicsRef& g) {
    if (mTutorialFeedbackText != -1) {
        // Feedback from 20000 is drawn up to 20999 and dropped at 21000.
        if (mLevelTime - mTutorialFeedbackTime < kFeedbackMs) {
            const core::Rect view = mViewPort ? *mViewPort : core::Rect();
            g->setColor(static_cast<int32_t>(0xFFFFFFFF));
            g->drawString(mTutorialFeedbackText, view.getCenterX(), view.getCenterY(), 3);
        } else {
            mTutorialFeedbackText = -1;
        }
    }
    if (mTutorialMissedButton != -1) {
        if (mLevelTime - mTutorialFeedbackTime >= kFeedbackMs) {
            mTutorialFeedbackTime = 0;
            mTutorialMissedButton = -1;
            return;
        }
        // Kept within 0 to 3, so that only regions 12 to 15 are asked for.
        const int32_t button = std::clamp(mTutorialMissedButton, 0, 3);
        const RegionRef region = hudRegion(12 + button);
        const std::shared_ptr<core::Rect> own = region ? region->getBounds() : nullptr;
        const std::shared_ptr<core::Rect> panel = mHintPanel ? mHintPanel->getBounds() : nullptr;
        // The button's bounds are relative to the hint panel, so both corners are added. A missing
        // one counts as 0.
        const int32_t x = (own ? own->left : 0) + (panel ? panel->left : 0);
        const int32_t y = (own ? own->top : 0) + (panel ? panel->top : 0);
        g->setColor(static_cast<int32_t>(0xFFFFFFFF));
        // Buttons 0 and 1 take the left marker, 2 and 3 the right one, each with its own
        // alignment.
        if (button < 2)
            g->drawImageAligned(kMarkerLeft, x, y, 36);
        else
            g->drawImageAligned(kMarkerRight, x, y, 40);
    }
}

}  // namespace game
