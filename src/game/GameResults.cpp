// The results screen (menu 13): its title and statistics, the bar that counts the score up past
// the three medal thresholds, the medal markers and the one post of the results; and the level
// statistics popup (menu 11) of a level of a location.
#include <algorithm>
#include <string>

#include "connected/HighscoreService.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"

namespace game {

using core::RM;
using core::math::FM;

namespace {

// Builds two statistics popups the same way: numbers are formatted into numbered variable texts,
// list rows refer to those texts by id, and the finished widgets are placed in regions of a popup
// created on first use. For the results, createResultsMenu() has to run first, as it resets the
// animation and sets the bar's target. tickResultsBar() then grows the bar and derives
// mResultsShownScore from it, and handleResultScreenDynamicStuff() uses that score to reveal,
// scale and draw the medals and to print the number.
constexpr int32_t NODE_TITLE = 22;
constexpr int32_t NODE_LIST = 23;
constexpr int32_t TYPE_TITLE_TEXT = 40;
constexpr int32_t FONT_LEVEL_STATS_TITLE = 8;
constexpr int32_t TYPE_LIST_ROW = 41;
constexpr int32_t SPRITE_MEDALS = 87;
constexpr int32_t RESULTS_FONT = 4;
constexpr int32_t TEXT_NO_VALUE = 347;

core::String decimal(int64_t v) {
    // Copying char by char into core::String is enough because to_string() yields only digits and
    // a minus sign.
    const std::string s = std::to_string(v);
    return core::String(s.begin(), s.end());
}

// Row r of the five list rows: its label and its value.
void fillRow(const Game::WidgetRef& row, int32_t label, int32_t value) {
    // Both label and value are text ids, not numbers to print: value 22 shows whatever was last
    // prepared as variable text 22. A missing row is skipped.
    if (!row) return;
    if (auto c = row->getChild(0)) c->setTextRecursive(label);
    if (auto c = row->getChild(1)) c->setTextRecursive(value);
}

// A missing region counts as 0, so the sums of nested offsets in the drawing code need no tests of
// their own.
int32_t left(const Game::RegionRef& r) { return r && r->getBounds() ? r->getBounds()->left : 0; }
int32_t top(const Game::RegionRef& r) { return r && r->getBounds() ? r->getBounds()->top : 0; }

}  // namespace

// The popup is passed by reference, so the created region is kept in the caller's member and
// reused. The result can still be null if MENU_LAYOUT has no such row, and callers have to test
// for it.
Game::RegionRef Game::popupRegion(RegionRef& popup, int32_t row) {
    if (!popup && RM::getHeight(MENU_LAYOUT) > row) popup = layout::Region::create(MENU_LAYOUT, row);
    return popup;
}

Game::RegionRef Game::resultsRegion(int32_t id) {
    const RegionRef popup = popupRegion(mResultsPopup, RESULTS_POPUP_ROW);
    return popup ? popup->getRegion(id) : nullptr;
}

Game::WidgetRef Game::createStatsList(std::array<WidgetRef, 5>& rows) {
    auto list = std::make_shared<gui::Widget>();
    list->initWidget(WIDGET_TYPES, WIDGET_NODES, NODE_LIST);
    list->setSpacing(0, mMenuMargin);
    auto found = core::newArray<WidgetRef>(5);
    list->findWidgetsByWidgetType(TYPE_LIST_ROW, found, 0);
    // The entries point at widgets inside the returned list, so filling or hiding a row afterwards
    // changes the list itself.
    for (std::size_t i = 0; i < 5; ++i) rows[i] = (*found)[i];
    return list;
}

// The three thresholds lie in neighbouring columns of the LEVELS row, lowest medal first: 4 to 6
// for easy and 7 to 9 for normal. Index 2 is gold, which sets the scale of the bar.
void Game::resultThresholds(int32_t thresholds[3], bool normal) {
    const int32_t first = normal ? 7 : 4;
    for (int32_t i = 0; i < 3; ++i) thresholds[i] = RM::getValue(LEVELS, mLevel, first + i);
}

void Game::createResultsMenu() {
    using localization::Text;
    // Text 19 starts with the final score, but handleResultScreenDynamicStuff() replaces it with
    // the counted-up score on each draw.
    Text::prepareVarText(19, decimal(mResultScore));
    Text::prepareVarText(22, formatPercentage(mResultHitRatio));
    Text::prepareVarText(21, decimal(mResultErrors));
    Text::prepareVarText(23, formatPrecision(mResultAccuracy));
    if (mPointsToNextMedal > 0) Text::prepareVarText(20, formatScore(mPointsToNextMedal));
    for (int32_t i = 0; i < 3; ++i) {
        (*mMedalStates)[i] = 0;
        (*mMedalRevealTimes)[i] = 0;
    }
    mResultsShownScore = 0.0f;
    mResultsBarPosition = 0.0f;
    int32_t t[3];
    resultThresholds(t, getDifficulty() != 0);

    auto title = std::make_shared<gui::Widget>();
    title->initWidget(WIDGET_TYPES, WIDGET_NODES, NODE_TITLE);
    if (WidgetRef text = title->findByWidgetType(TYPE_TITLE_TEXT)) text->setTextRecursive(mResultTitle);
    std::array<WidgetRef, 5> rows;
    WidgetRef list = createStatsList(rows);
    // Text 20 is prepared above only if points are missing, so the row refers to it under the same
    // condition and is otherwise given a visible condition.
    if (mPointsToNextMedal > 0)
        fillRow(rows[1], 343, 20);
    else if (rows[1])
        rows[1]->setVisibleCondition(1);
    fillRow(rows[2], 345, 22);
    fillRow(rows[3], 344, 21);
    // No accuracy (no play state, or no tap hit) is not 100 %.
    fillRow(rows[4], 346, mResultAccuracy >= 0 ? 23 : TEXT_NO_VALUE);
    if (RegionRef r = resultsRegion(253)) r->setWidget(title);
    if (RegionRef r = resultsRegion(254)) r->setWidget(list);

    const RegionRef frame = resultsRegion(364);
    if (!frame) return;
    const core::Rect& b = *frame->getBounds();
    // Gold lies at three quarters of the frame. A frame 200 wide gives 150; with gold at 600 the
    // scale is 0.25, so a score of 400 has its target at 100 and a threshold of 300 has its marker
    // at 75. The target is not capped: a score of 800 reaches 200.
    const int32_t width = b.getWidth() * 3 / 4;
    // A gold threshold of 0 or less has no scale: the bar is drawn full.
    const float scale = t[2] > 0 ? static_cast<float>(width) / static_cast<float>(t[2]) : 0.0f;
    mResultsBarTarget = t[2] > 0 ? static_cast<int32_t>(static_cast<float>(mResultScore) * scale) : width;
    setRegionWidth(frame->getRegion(410), width, 0);
    for (int32_t i = 0; i < 3; ++i) {
        const RegionRef marker = resultsRegion(365 + i);
        if (!marker) continue;
        const int32_t offset = t[2] > 0 ? static_cast<int32_t>(static_cast<float>(t[i]) * scale) : width;
        core::Point c;
        marker->getCenter(c);
        // Only x is replaced; the marker keeps the height the layout gave it.
        c.x = b.left + offset;
        marker->setCenter(c);
    }
}

void Game::tickResultsBar() {
    if (getCurrentMenu() != MENU_RESULTS) return;
    const RegionRef frame = resultsRegion(364);
    const RegionRef bar = frame ? frame->getRegion(410) : nullptr;
    // The bar keeps its fraction of a pixel between frames, so it closes a thirtieth of the gap
    // each frame as drawn (200 px in about 86 frames) instead of losing up to a pixel a step.
    const int32_t drawn = bar ? bar->getBounds()->getWidth() : mResultsBarTarget;
    // The stored fraction is used only while its whole part matches the region's width. If the
    // width was changed elsewhere, counting goes on from what is drawn.
    const float w =
        static_cast<int32_t>(mResultsBarPosition) == drawn ? mResultsBarPosition : static_cast<float>(drawn);
    float step = (static_cast<float>(mResultsBarTarget) - w) / 30.0f;
    // A thirtieth of the gap shrinks without ever closing it, so the last part moves a full pixel
    // per tick: with 15 pixels left the step would be 0.5 and becomes 1.
    if (step < 1.0f && w < static_cast<float>(mResultsBarTarget)) step = 1.0f;
    // Stops the minimum step from overshooting: from 199.5 towards 200 the bar ends at exactly
    // 200, which the score comparison below relies on.
    const float grown = std::min(w + step, std::max(w, static_cast<float>(mResultsBarTarget)));
    mResultsBarPosition = grown;
    setRegionWidthAbs(bar, static_cast<int32_t>(grown));
    // Halfway to the target, a score of 400 shows as 200. A target of 0 has no ratio to take, so
    // the whole score is shown at once.
    mResultsShownScore = mResultsBarTarget > 0 ? static_cast<float>(mResultScore) *
                                                     (grown / static_cast<float>(mResultsBarTarget))
                                               : static_cast<float>(mResultScore);
    // At the target the ratio is exactly 1 and the two floats are equal. The condition stays true
    // on later ticks, so this call repeats while the menu is open.
    if (mResultsShownScore >= static_cast<float>(mResultScore)) postResultsOnline();
}

void Game::updateResultMarkers(int64_t now) {
    const bool normal = getDifficulty() == 1;
    const int32_t offset = normal ? 3 : 0;
    int32_t t[3];
    resultThresholds(t, normal);
    for (int32_t i = 0; i < 3; ++i) {
        // A medal needs both the earned grade and a bar that has passed its threshold. Normal
        // grades start at 3, so a result medal of 4 lets markers 0 and 1 appear and leaves marker
        // 2 in state 0.
        const bool reached = i + offset <= mResultMedal && mResultsShownScore >= static_cast<float>(t[i]);
        if (!reached || (*mMedalStates)[i] != 0) continue;
        (*mMedalStates)[i] = 1;
        (*mMedalRevealTimes)[i] = now;
        // Only the highest marker reached stays in state 1; the lower ones move to state 2. If two
        // thresholds are passed in one frame, the first goes through both states within this loop.
        for (int32_t j = 0; j < i; ++j) {
            // A marker already in state 2 keeps its time, or its shrinking would start again with
            // each further medal.
            if ((*mMedalStates)[j] == 2) continue;
            (*mMedalStates)[j] = 2;
            (*mMedalRevealTimes)[j] = now;
        }
    }
}

// Gives the scale in fixed point with 10 fraction bits. State 0 rests at half size, state 1
// wobbles around full size for 512 ms, and state 2 shrinks from full to half size within 256 ms. A
// reveal time of 0 holds an animation at its start.
int32_t Game::resultMarkerScale(int32_t marker, int64_t now) {
    const int32_t state = (*mMedalStates)[marker];
    const int64_t since = (*mMedalRevealTimes)[marker];
    const int64_t t = now - since;
    switch (state) {
        case 1: {
            const int32_t f = since == 0 ? 0 : t > 512 ? FM::ONE : static_cast<int32_t>(t * 1024 / 512);
            const int32_t s = FM::sin(
                static_cast<int32_t>((static_cast<int64_t>(RESULT_SCREEN_MEDAL_WOBBLE_SPEED) * f) >> 10));
            // The swing is an eighth of the sine and fades as f grows: at 256 ms f is 512 and half
            // of the swing is left, at 512 ms nothing is left and the medal stands at full size.
            return FM::ONE + (((s / 8) * (FM::ONE - f)) >> 10);
        }
        case 2: {
            const int32_t f = since == 0 ? 0 : t > 256 ? FM::ONE : static_cast<int32_t>(t * 1024 / 256);
            // At 128 ms f is 512, so half of FM::HALF is taken off and the medal is at three
            // quarters of its size.
            return FM::ONE - ((FM::HALF * f) >> 10);
        }
        case 0:
            return FM::HALF;
        default:
            return 0;
    }
}

void Game::handleResultScreenDynamicStuff(const GraphicsRef& g) {
    const int64_t now = currentTimeMillis();
    // Runs before the early return, so the medal states advance even if nothing can be drawn, and
    // the drawing below uses this frame's states.
    updateResultMarkers(now);
    const RegionRef popup = popupRegion(mResultsPopup, RESULTS_POPUP_ROW);
    if (!popup || !g) return;
    const int32_t offset = getDifficulty() == 1 ? 3 : 0;
    const int32_t view = mViewPort ? mViewPort->getWidth() : getScreenWidth();
    // Centres the popup horizontally. The offset is added to x only; y comes from the regions
    // alone.
    const int32_t x0 = (view - popup->getBounds()->getWidth()) / 2;
    const RegionRef body = resultsRegion(134), area = resultsRegion(255);
    for (int32_t k = 0; k < 3; ++k) {
        const RegionRef marker = resultsRegion(365 + k);
        const int32_t x = left(body) + left(marker) + left(area) + x0;
        const int32_t y = top(body) + top(marker) + top(area);
        g->setColor((*mMedalStates)[k] == 0 ? static_cast<int32_t>(0x80ffffffu)
                                            : static_cast<int32_t>(0xffffffffu));
        // The sprite frame uses the same numbering as the grades, 0 to 2 for easy and 3 to 5 for
        // normal.
        g->drawSpriteScaled(SPRITE_MEDALS, x, y, k + offset, 33, resultMarkerScale(k, now));
    }
    // The last marker may have left the paler colour of an unreached medal set, which would
    // otherwise carry over to the score.
    g->setColor(static_cast<int32_t>(0xffffffffu));
    g->setFont(RESULTS_FONT);
    localization::Text::prepareVarText(19, formatScore(static_cast<int64_t>(mResultsShownScore)));
    const RegionRef frame = resultsRegion(364);
    const core::Rect fb = frame ? *frame->getBounds() : core::Rect();
    g->drawString(19, left(area) + left(body) + x0 + fb.getCenterX(), top(area) + top(body) + fb.bottom, 17);
}

void Game::showLevelStats(int32_t location, int32_t region, int32_t slot) {
    // Set before the menu is pushed, because createLevelStatsMenu() finds its level through
    // mLevelSlot.
    mLevelSlot = slot;
    mSelectedSlot = slot;
    if (mPopupOrigins && mPopupPtr >= 0 && mPopupPtr < static_cast<int32_t>(mPopupOrigins->size()) &&
        mLocationPopup) {
        core::Point centre, position;
        mLocationPopup->getWorldCenter(region, centre);
        mLocationPopup->getPosition(position);
        auto& origin = (*mPopupOrigins)[static_cast<std::size_t>(mPopupPtr)];
        // The origin is stored relative to the popup's position: a centre at 120, 200 in a popup
        // at 20, 50 gives 100, 150. If the stack is full or the popup is missing, the menu opens
        // without a new origin.
        origin->x = centre.x - position.x;
        origin->y = centre.y - position.y;
        ++mPopupPtr;
    }
    pushMenu(MENU_LEVEL_STATS);
}

void Game::createLevelStatsMenu(const WidgetRef& widget) {
    using localization::Text;
    const int32_t level = getLevelID(mLocation, mLevelSlot);
    // For a slot without a level each of these is -1, as getRecord() refuses a negative row.
    const int32_t plays = getRecord(level, 7), medals = getRecord(level, 8), best = getRecord(level, 3),
                  ratio = getRecord(level, 4), accuracy = getRecord(level, 11), errors = getRecord(level, 13);
    const localization::StringRef slotName = Text::t(368 + mLevelSlot);
    const localization::StringRef place =
        Text::t(mLocation >= 0 ? RM::getValue(LOCATIONS, mLocation, 4) : -1);
    // Text 28 is put together from four strings in a fixed order: slot name, place, medals, plays.
    // A name that was not found is replaced by an empty string, so the later parts keep their
    // positions.
    Text::prepareVarText(
        28,
        core::newArray<localization::StringRef>(
            {slotName ? slotName : localization::makeString({}), place ? place : localization::makeString({}),
             localization::makeString(decimal(medals)), localization::makeString(decimal(plays))}));
    Text::prepareVarText(31, formatScore(best));
    Text::prepareVarText(33, formatPercentage(ratio));
    Text::prepareVarText(32, formatPrecision(accuracy));
    Text::prepareVarText(34, decimal(errors));

    auto title = std::make_shared<gui::Widget>();
    title->initWidget(WIDGET_TYPES, WIDGET_NODES, NODE_TITLE);
    if (WidgetRef text = title->findByWidgetType(TYPE_TITLE_TEXT)) {
        text->setTextRecursive(28);
        // Two lines (the round and place, the medals and plays) in the results' title font would
        // not fit the title's place beside the close button.
        text->setFont(FONT_LEVEL_STATS_TITLE);
    }
    title->setAnchor(20);
    title->setAlignment(20);
    std::array<WidgetRef, 5> rows;
    WidgetRef list = createStatsList(rows);
    list->setAnchor(3);
    // The shared list has five rows and this popup fills four, so the last one gets the same
    // visible condition as the unused row of the results.
    if (rows[4]) rows[4]->setVisibleCondition(1);
    fillRow(rows[0], 364, 31);
    fillRow(rows[1], 366, 33);
    fillRow(rows[3], 367, errors >= 0 ? 34 : TEXT_NO_VALUE);
    // The accuracy row shows the stored accuracy, so it is the accuracy that must exist.
    fillRow(rows[2], 365, accuracy >= 0 ? 32 : TEXT_NO_VALUE);
    // The popup is looked up last, so the variable texts are prepared even when there is no popup
    // to hold the widgets.
    const RegionRef popup = popupRegion(mLevelStatsPopup, LEVEL_STATS_POPUP_ROW);
    if (!popup) return;
    if (RegionRef r = popup->getRegion(263)) r->setWidget(title);
    if (RegionRef r = popup->getRegion(264)) r->setWidget(list);
}

}  // namespace game
