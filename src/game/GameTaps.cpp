// The tap buttons and drag controls of a tap section, the tap evaluation of each level tick,
// autoplay, and the grading of a finished level into a medal and the level's records.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/Format.h"
#include "core/app/ActionHandler.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "layout/Region.h"

namespace game {

using core::RM;
using core::math::FM;

namespace {

// The handle shares its array with the queue, so state and offset writes made through it stay
// visible to a later pass that peeks the same record.
core::IntArray record(const core::ObjectRef& o) { return o.as<core::Array<int32_t>>(); }

// The accessors below use these two checks so that a lane or index outside the tables reads as a
// neutral value and writes nothing. Callers may therefore pass on the -1 that getButtonDragIndex
// gives for an unknown button.
bool validButton(int32_t b) { return b >= 0 && b < Game::BUTTONS; }
bool validDrag(int32_t d) { return d >= 0 && d < Game::DRAGS; }

// Takes 64-bit arguments so that the difference of two 32-bit times cannot overflow.
int64_t distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// ---------------------------------------------------------------------------- buttons

void Game::initTapButtons() {
    // Four slots per button: the id of the touch holding it (0 when free), the consumed flag, the
    // index of its drag control, and that index again while a drag runs on it, otherwise -1.
    // Dividing by two pairs the buttons: 0 and 1 share control 0, 2 and 3 share control 1.
    for (int32_t b = 0; b < BUTTONS; ++b) {
        mButtonStates[static_cast<std::size_t>(4 * b)] = 0;
        mButtonStates[static_cast<std::size_t>(4 * b + 1)] = 0;
        mButtonStates[static_cast<std::size_t>(4 * b + 2)] = b / 2;
        mButtonStates[static_cast<std::size_t>(4 * b + 3)] = -1;
        mButtonTimes[static_cast<std::size_t>(b)] = 0;
    }
    // mActiveDrags holds the start row, end row and target position of the running drag.
    // mDragStates holds the holding touch, the real position, the drawn position and the two end
    // buttons. Control 1 thus runs from button 2 at position 0 to button 3 at FM::ONE.
    for (int32_t d = 0; d < DRAGS; ++d) {
        const auto i = static_cast<std::size_t>(d);
        mActiveDrags[3 * i] = -1;
        mActiveDrags[3 * i + 1] = -1;
        mActiveDrags[3 * i + 2] = 0;
        mDragStates[5 * i] = 0;
        mDragStates[5 * i + 1] = 0;
        mDragStates[5 * i + 2] = 0;
        mDragStates[5 * i + 3] = 2 * d;
        mDragStates[5 * i + 4] = 2 * d + 1;
        mDragTimes[i] = 0;
    }
}

int32_t Game::getButtonActivatedBy(int32_t b) {
    return validButton(b) ? mButtonStates[static_cast<std::size_t>(4 * b)] : 0;
}
bool Game::isButtonActive(int32_t b) { return getButtonActivatedBy(b) != 0; }
bool Game::isButtonConsumed(int32_t b) {
    return validButton(b) && mButtonStates[static_cast<std::size_t>(4 * b + 1)] != 0;
}
void Game::setButtonConsumed(int32_t b, bool consumed) {
    if (validButton(b)) mButtonStates[static_cast<std::size_t>(4 * b + 1)] = consumed ? 1 : 0;
}
// A press can be matched only while its finger is down and no record or false tap has used it up
// yet.
bool Game::isButtonTapValid(int32_t b) { return isButtonActive(b) && !isButtonConsumed(b); }
int32_t Game::getButtonDragIndex(int32_t b) {
    return validButton(b) ? mButtonStates[static_cast<std::size_t>(4 * b + 2)] : -1;
}
bool Game::isButtonDragActive(int32_t b) {
    return validButton(b) && mButtonStates[static_cast<std::size_t>(4 * b + 3)] >= 0;
}
void Game::resetButtonDrag(int32_t b) {
    if (validButton(b)) mButtonStates[static_cast<std::size_t>(4 * b + 3)] = -1;
}
// The button only gets a mark; the rows go to the control it shares with its neighbour, so a new
// segment replaces the one stored there. The target slot keeps its old value until
// updateTargetDrag runs.
void Game::setButtonDragActive(int32_t b, int32_t startRow, int32_t endRow) {
    const int32_t d = getButtonDragIndex(b);
    if (!validDrag(d)) return;
    mButtonStates[static_cast<std::size_t>(4 * b + 3)] = d;
    mActiveDrags[static_cast<std::size_t>(3 * d)] = startRow;
    mActiveDrags[static_cast<std::size_t>(3 * d + 1)] = endRow;
}
int64_t Game::getButtonActivationTime(int32_t b) {
    return validButton(b) ? mButtonTimes[static_cast<std::size_t>(b)] : 0;
}

// Releasing goes through setButtonState with touch 0, which also frees the drag control if this
// button's finger was holding it. The drag mark and the drag's rows stay, so callers that end the
// drag must also call resetButtonDrag and resetActiveDrag.
void Game::resetButton(int32_t b) {
    setButtonState(b, 0, 0);
    setButtonConsumed(b, false);
}

void Game::resetAllButtons() {
    for (int32_t b = 0; b < BUTTONS; ++b) {
        resetButton(b);
        resetButtonDrag(b);
        resetActiveDrag(getButtonDragIndex(b));
    }
}

// The flag is stored even while there is no HUD layout; only the region access depends on one.
void Game::setButtonVisible(int32_t b, bool visible) {
    if (!validButton(b)) return;
    mButtonHighlightShown[static_cast<std::size_t>(b)] = visible;
    if (mHudLayout) getButtonRegion(b)->setVisible(visible);
}

void Game::setButtonState(int32_t b, int32_t touchId, int64_t time) {
    if (!validButton(b)) return;
    // Read the holder before the slot is overwritten: the release test below compares it with the
    // control's holder. Say touch 5 presses button 0 and takes control 0, then touch 7 presses
    // button 1. The control stays with 5, and lifting 7 changes nothing on it because 7 is not its
    // holder. Lifting 5 frees it and snaps it to 0.
    const int32_t old = getButtonActivatedBy(b);
    mButtonStates[static_cast<std::size_t>(4 * b)] = touchId;
    mButtonTimes[static_cast<std::size_t>(b)] = time;
    const int32_t d = getButtonDragIndex(b);
    const int32_t h = getDragActivatedBy(d);
    // A press on a free control takes it; the release of its holder frees it; either snaps it to
    // the button's end.
    if (touchId == h || h == 0 || (touchId == 0 && old == h))
        setDragState(d, b == getDragStartIndex(d) ? 0 : FM::ONE, touchId, time);
    setButtonVisible(b, touchId != 0);
}

// Finds the free button whose rectangle contains the point and whose centre is nearest, and
// presses it. Held buttons are skipped, so where rectangles overlap a second finger gets the next
// one. Returns false, changing nothing, if no button fits.
bool Game::activateNearestButton(int32_t touchId, int32_t x, int32_t y, int64_t time) {
    int32_t best = -1;
    int64_t bestDistance = INT64_MAX;
    for (int32_t b = 0; b < BUTTONS; ++b) {
        const core::Rect& r = mButtonRects[static_cast<std::size_t>(b)];
        if (isButtonActive(b) || !r.contains(x, y)) continue;
        // Squared distances are enough for ordering and need no root; 64-bit terms keep the
        // squares from overflowing.
        const int64_t dx = int64_t{x} - (int64_t{r.left} + r.right) / 2;
        const int64_t dy = int64_t{y} - (int64_t{r.top} + r.bottom) / 2;
        const int64_t d = dx * dx + dy * dy;
        // Strictly smaller, so of two equally near buttons the lower index wins.
        if (d < bestDistance) bestDistance = d, best = b;
    }
    if (best < 0) return false;
    setButtonState(best, touchId, time);
    // If the press also took a control, setButtonState has just snapped it to the button's end.
    // This replaces that with the position under the finger.
    for (int32_t d = 0; d < DRAGS; ++d)
        if (getDragActivatedBy(d) == touchId) {
            setDragPosition(d, x, y, time);
            break;
        }
    return true;
}

// ---------------------------------------------------------------------------- drag controls

int32_t Game::getDragActivatedBy(int32_t d) {
    return validDrag(d) ? mDragStates[static_cast<std::size_t>(5 * d)] : 0;
}
bool Game::isDragActive(int32_t d) { return getDragActivatedBy(d) != 0; }
int32_t Game::getDragPositionReal(int32_t d) {
    return validDrag(d) ? mDragStates[static_cast<std::size_t>(5 * d + 1)] : 0;
}
void Game::setDragPositionReal(int32_t d, int32_t position) {
    if (validDrag(d)) mDragStates[static_cast<std::size_t>(5 * d + 1)] = position;
}
int32_t Game::getDragPositionDraw(int32_t d) {
    return validDrag(d) ? mDragStates[static_cast<std::size_t>(5 * d + 2)] : 0;
}
void Game::setDragPositionDraw(int32_t d, int32_t position) {
    if (validDrag(d)) mDragStates[static_cast<std::size_t>(5 * d + 2)] = position;
}
int32_t Game::getDragStartIndex(int32_t d) {
    return validDrag(d) ? mDragStates[static_cast<std::size_t>(5 * d + 3)] : -1;
}
int32_t Game::getDragEndIndex(int32_t d) {
    return validDrag(d) ? mDragStates[static_cast<std::size_t>(5 * d + 4)] : -1;
}
// The start row alone tells whether a drag runs. The end row and target may be left over from an
// earlier drag, so check this before using them.
bool Game::isDragValid(int32_t d) {
    return validDrag(d) && mActiveDrags[static_cast<std::size_t>(3 * d)] >= 0;
}
void Game::resetActiveDrag(int32_t d) {
    if (validDrag(d)) mActiveDrags[static_cast<std::size_t>(3 * d)] = -1;
}
int32_t Game::getActiveDragFactor(int32_t d) {
    return validDrag(d) ? mActiveDrags[static_cast<std::size_t>(3 * d + 2)] : 0;
}

// A holder of -1 keeps the present one, while 0 frees the control. Only the real position changes
// here; the drawn position has its own setter.
void Game::setDragState(int32_t d, int32_t position, int32_t holder, int64_t time) {
    if (!validDrag(d)) return;
    mDragStates[static_cast<std::size_t>(5 * d + 1)] = position;
    if (holder != -1) mDragStates[static_cast<std::size_t>(5 * d)] = holder;
    mDragTimes[static_cast<std::size_t>(d)] = time;
}

// Projects the touch onto the line between the control's two button centres and stores how far
// along it lies, from 0 to FM::ONE. With centres (0,0) and (200,0), a touch at (50,30) gives a
// quarter of FM::ONE, since movement across the line does not count.
void Game::setDragPosition(int32_t d, int32_t x, int32_t y, int64_t time) {
    if (!validDrag(d)) return;
    const core::Point& s = mButtonCentres[static_cast<std::size_t>(getDragStartIndex(d))];
    const core::Point& e = mButtonCentres[static_cast<std::size_t>(getDragEndIndex(d))];
    const int64_t ax = int64_t{e.x} - s.x, ay = int64_t{e.y} - s.y;
    const int64_t aa = ax * ax + ay * ay;
    int32_t position = getDragPositionReal(d);
    // Coinciding centres give no axis to project on: the control stays where it is.
    if (aa != 0) {
        // Scaling by FM::ONE before the division keeps the fraction that integer division would
        // drop. The clamp holds touches beyond either button at that end.
        const int64_t px = (int64_t{x} - s.x) * FM::ONE, py = (int64_t{y} - s.y) * FM::ONE;
        position = static_cast<int32_t>(std::clamp<int64_t>((px * ax + py * ay) / aa, 0, FM::ONE));
    }
    setDragState(d, position, -1, time);
}

// Lets a free control drift back to the middle by an eighth of the remaining gap per call; a held
// one is left alone. A gap of 80 shrinks by 10. The shift rounds down, so from above the control
// reaches FM::HALF exactly, while from far below it comes to rest 7 short.
void Game::decayDrag(int32_t d) {
    if (!validDrag(d) || isDragActive(d)) return;
    const int32_t p = getDragPositionReal(d);
    setDragPositionReal(d, p + (((FM::HALF - p) * 128) >> 10));
}

// Takes the state of the drag's start record. While this is true, evaluateTaps keeps presses away
// from the end record: either the drag is running or its start can still be hit. Once the start is
// missed, or was hit and the drag dropped, the end record can be matched by a press of its own.
bool Game::checkIfDragIsValid(int32_t state, int32_t d) {
    if (state == PlayState::STATE_MISSED) return false;
    if (isDragValid(d)) return true;
    return state == PlayState::STATE_PENDING;
}

// Works out where the finger should be on the control now. evaluateTaps compares that target with
// the real position and drops the drag when they are too far apart.
void Game::updateTargetDrag(int32_t d) {
    if (!isDragValid(d) || !mPlayState) return;
    const int32_t startRow = mActiveDrags[static_cast<std::size_t>(3 * d)];
    const int32_t endRow = mActiveDrags[static_cast<std::size_t>(3 * d + 1)];
    if (endRow < 0 || startRow >= mPlayState->mTapCount || endRow >= mPlayState->mTapCount) return;
    const int32_t ls = mPlayState->getTapInfo(startRow, PlayState::TAP_LANE);
    const int32_t le = mPlayState->getTapInfo(endRow, PlayState::TAP_LANE);
    int32_t target;
    // Both rows in one lane make a plain hold, so the target stays at that lane's button: 0 for
    // lanes 0 and 2, FM::ONE for 1 and 3.
    if (ls == le) {
        target = ls == 0 || ls == 2 ? 0 : ls == 1 || ls == 3 ? FM::ONE : -1;
    } else {
        core::Point s, e;
        calculateTapPosition(startRow, s);
        calculateTapPosition(endRow, e);
        const int64_t y0 = mLaneHitPoints[0].y;
        // Measures how far the hit line has moved from the start tap towards the end tap. With the
        // start at y 300, the end at 100 and the line at 250, it is a quarter of FM::ONE. Equal
        // heights would divide by zero, so they give 0.
        const int64_t t = e.y != s.y ? ((y0 - s.y) * FM::ONE) / (int64_t{e.y} - s.y) : 0;
        target = static_cast<int32_t>(std::clamp<int64_t>(t, 0, FM::ONE));
        // A drag that starts at the FM::ONE button runs the other way, so a quarter done means a
        // target of three quarters.
        if (ls == 1 || ls == 3) target = FM::ONE - target;
    }
    mActiveDrags[static_cast<std::size_t>(3 * d + 2)] = target;
}

void Game::updateButtonDrags() {
    for (int32_t d = 0; d < DRAGS; ++d) {
        const int64_t p = getDragPositionDraw(d);
        // Each end button brightens as the drawn position nears it. Squaring keeps the middle dim:
        // a quarter-position of 128 gives 16384 / 255 = 64. The minimum keeps alpha within the one
        // byte it is shifted into below.
        const int64_t a = (FM::ONE - p) >> 2, b = p >> 2;
        const int32_t alphas[2] = {static_cast<int32_t>(std::min<int64_t>(255, a * a / 255)),
                                   static_cast<int32_t>(std::min<int64_t>(255, b * b / 255))};
        const int32_t buttons[2] = {getDragStartIndex(d), getDragEndIndex(d)};
        for (int i = 0; i < 2; ++i) {
            if (!validButton(buttons[i])) continue;
            mButtonHighlightAlpha[static_cast<std::size_t>(buttons[i])] = alphas[i];
            if (mHudLayout) getButtonRegion(buttons[i])->setColor((alphas[i] << 24) | 0xFFFFFF);
            // Replaces the visibility that the last press or release set. A drawn position of 264
            // gives 66 * 66 / 255 = 17 and shows the end button; 260 gives 16 and hides it.
            setButtonVisible(buttons[i], alphas[i] > 16);
        }
    }
}

// ---------------------------------------------------------------------------- lanes

int32_t Game::calculateTapPosition(core::Point& point, int32_t position, int32_t tapPosition, int32_t lane) {
    // Keeps the division below from dividing by zero if the lookahead is configured as 0.
    const int32_t lookahead = PlayState::LOOKAHEAD_TAPS > 0 ? PlayState::LOOKAHEAD_TAPS : 1;
    // The result is 0 when the tap is due, positive while it lies ahead and negative once it has
    // passed, limited to FM::ONE either way. An unknown lane leaves the point untouched but still
    // gets this value returned.
    const int64_t d64 = ((int64_t{tapPosition} - position) * (int64_t{1} << 20)) / lookahead;
    const auto d = static_cast<int32_t>(std::clamp<int64_t>(d64, -FM::ONE, FM::ONE));
    if (lane >= 0 && lane < BUTTONS)
        point.setBlend(mLaneHitPoints[static_cast<std::size_t>(lane)],
                       mLaneOrigins[static_cast<std::size_t>(lane)], d);
    return d;
}

int32_t Game::calculateTapPosition(int32_t row, core::Point& point) {
    // A row outside the section returns 0, the same value as a tap exactly due, and leaves the
    // point as the caller passed it.
    if (!mPlayState || row < 0 || row >= mPlayState->mTapCount) return 0;
    return calculateTapPosition(point, mPlayState->getTapPos(),
                                mPlayState->getTapInfo(row, PlayState::TAP_BEAT),
                                mPlayState->getTapInfo(row, PlayState::TAP_LANE));
}

int32_t Game::calculateTapColor(int32_t d, int32_t colour, bool fadePast) {
    // The further ahead a tap is, the fainter it gets. Past taps stay opaque unless fadePast is
    // set; then they fade three times as fast and are gone a third of FM::ONE after the hit line.
    int64_t a = int64_t{FM::ONE} - d;
    if (fadePast && d < 0) a = int64_t{FM::ONE} + 3 * int64_t{d};
    // Alpha is full from 697 upwards, where 697 * 1500 >> 12 gives 255; 400 gives 146. The alpha
    // byte of the colour passed in is discarded.
    const int64_t alpha = std::clamp<int64_t>((a * 1500) >> 12, 0, 255);
    return static_cast<int32_t>((static_cast<uint32_t>(colour) & 0xFFFFFFu) |
                                (static_cast<uint32_t>(alpha) << 24));
}

// ---------------------------------------------------------------------------- touches

bool Game::handleMultitapEvent(int32_t touchId, int32_t type, int32_t x, int32_t y, int64_t time) {
    // The order of these checks is the priority of the receivers: an open message, the menu, the
    // HUD controls, then the level. A press taken by an earlier one must not also count as a tap.
    if (isConfirmableInfoMessageShown() && type == MULTITAP_DOWN) {
        confirmInfoMessage(-1);
        return true;
    }
    if (menu::Menu::handleMultitapEvent(touchId, type, x, y, time)) return true;
    if (handleUIClick(touchId, type, x, y)) return true;
    // Holder 0 means a free button or control: an event without a touch id belongs to none.
    if (mState != STATE_LEVEL || mPreviewMode || touchId <= 0) return false;
    switch (type) {
        case MULTITAP_DOWN:
            if (isSkippable()) {
                skipTimeTo(mSkipUntil);
                return true;
            }
            if (mHintTouchArea.contains(x, y)) {
                // Touching the hint area again while the hint runs does not restart its countdown,
                // but the press is still used up so that it cannot become a tap.
                if (mHintCountdown <= 0) mHintCountdown = HINT_PAINTS;
                return true;
            }
            return activateNearestButton(touchId, x, y, time);
        case MULTITAP_UP:
        case MULTITAP_CANCELLED:
            // Lifting the finger ends the press and its drag together. Without the two drag resets
            // the control would stay valid and evaluateTaps would go on counting held time with no
            // finger down.
            for (int32_t b = 0; b < BUTTONS; ++b)
                if (getButtonActivatedBy(b) == touchId) {
                    resetButton(b);
                    resetButtonDrag(b);
                    resetActiveDrag(getButtonDragIndex(b));
                    return true;
                }
            return false;
        case MULTITAP_MOVED:
            // Only the touch that holds a control can move it. A finger on the second button of a
            // control held by another touch is ignored here.
            for (int32_t d = 0; d < DRAGS; ++d)
                if (getDragActivatedBy(d) == touchId) {
                    setDragPosition(d, x, y, time);
                    return true;
                }
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------- evaluation

void Game::evaluateTaps() {
    // Works in three passes whose order matters: match held presses to pending records, settle the
    // matches and the presses left without one, then turn early records into hits once their time
    // has come. A record marked early in the first two passes can therefore still be hit in the
    // same tick.
    if (!mPlayState || !mPlayState->getPendingTaps()) return;
    PlayState& play = *mPlayState;
    const std::shared_ptr<core::util::Queue>& queue = play.getPendingTaps();
    const int32_t n = queue->getCount();
    const int64_t track = play.mTrackTime;
    // Button times are clock times and record times are track times; subtracting the section's
    // offset makes them comparable.
    auto pressTime = [&](int32_t b) {
        return mButtonTimes[static_cast<std::size_t>(b)] - play.getTimeOffset();
    };
    for (int32_t b = 0; b < BUTTONS; ++b) {
        (*mBestOffsets)[b] = INT32_MAX;
        (*mBestTaps)[static_cast<std::size_t>(b)] = nullptr;
    }

    for (int32_t i = 0; i < n; ++i) {
        const core::IntArray rec = record(queue->peek(i));
        if ((*rec)[PlayState::TAP_STATE] != PlayState::STATE_PENDING) continue;
        const int32_t b = (*rec)[PlayState::TAP_LANE];
        if (!validButton(b)) continue;
        const int32_t c = getButtonDragIndex(b);
        const int32_t startRow = (*rec)[PlayState::TAP_DRAG_START];
        if (isButtonTapValid(b)) {
            // The end of a drag that can still be held is reached by holding, not pressing, so it
            // must not be offered to a press.
            const bool heldEnd = startRow >= 0 && startRow < play.mTapCount &&
                                 checkIfDragIsValid(play.getTapInfo(startRow, PlayState::TAP_STATE), c);
            if (!heldEnd) {
                const int64_t d = distance((*rec)[PlayState::TAP_TIME], pressTime(b));
                // Strictly nearer only: on a tie the older record keeps the match.
                if (d < TAP_WINDOW && d < (*mBestOffsets)[b]) {
                    (*mBestOffsets)[b] = static_cast<int32_t>(d);
                    (*mBestTaps)[static_cast<std::size_t>(b)] = rec;
                }
            }
        }
        // Drag ends are judged by track time. Inside the window the record becomes early with
        // offset 0, and the last pass counts it as a hit when the track reaches it.
        if (isDragValid(c)) {
            if ((*rec)[PlayState::TAP_ROW] == mActiveDrags[static_cast<std::size_t>(3 * c + 1)]) {
                if (distance((*rec)[PlayState::TAP_TIME], track) < TAP_WINDOW) {
                    play.setTapState(rec, PlayState::STATE_EARLY);
                    (*rec)[PlayState::TAP_OFFSET] = 0;
                    // An end row may itself start another segment. The control then moves on to
                    // the next pair of rows while the finger stays down.
                    if ((*rec)[PlayState::TAP_DRAG_END] >= 0)
                        setButtonDragActive(b, (*rec)[PlayState::TAP_ROW], (*rec)[PlayState::TAP_DRAG_END]);
                }
                // Runs on each tick that finds the drag's end record still pending, so held time
                // builds up over the whole drag and not just near its end.
                tapHeld(static_cast<int32_t>(mTickDelta));
            }
            // The finger has left the path. The drag is dropped, and if its start was already hit,
            // the end record can from then on be matched by a press.
            if (std::abs(getDragPositionReal(c) - getActiveDragFactor(c)) > DRAG_STRAY) {
                resetButtonDrag(b);
                resetActiveDrag(c);
            }
        }
    }

    for (int32_t b = 0; b < BUTTONS; ++b) {
        const core::IntArray r = (*mBestTaps)[static_cast<std::size_t>(b)];
        if (!r) {
            // A press without a record is a false tap, except while its button carries a drag,
            // whose press stays unconsumed on purpose. Marking it consumed makes one press count
            // once instead of on each tick the finger is down.
            if (isButtonTapValid(b) && !isButtonDragActive(b)) {
                tapFalse(b);
                setButtonConsumed(b, true);
            }
            continue;
        }
        const int32_t lane = (*r)[PlayState::TAP_LANE];
        // Positive means pressed too soon. For a tap at 5000, a press at 4960 gives 40 and waits
        // as early until the track gets there; a press at 5030 gives -30 and is a hit at once.
        const auto offset = static_cast<int32_t>((*r)[PlayState::TAP_TIME] - pressTime(lane));
        (*r)[PlayState::TAP_OFFSET] = offset;
        if (offset > 0) {
            play.setTapState(r, PlayState::STATE_EARLY);
        } else {
            play.setTapState(r, PlayState::STATE_HIT);
            tapHit(b, offset);
        }
        // A press that starts a drag is not consumed, as the same finger has to carry on to the
        // end row. Other matched presses are used up here.
        if ((*r)[PlayState::TAP_DRAG_END] >= 0)
            setButtonDragActive(b, (*r)[PlayState::TAP_ROW], (*r)[PlayState::TAP_DRAG_END]);
        else
            setButtonConsumed(b, true);
        (*mBestTaps)[static_cast<std::size_t>(b)] = nullptr;
    }

    for (int32_t i = 0; i < n; ++i) {
        const core::IntArray rec = record(queue->peek(i));
        // Early presses are scored only when the tap is due, so the hit and its effect come at the
        // tap's own time.
        if ((*rec)[PlayState::TAP_STATE] != PlayState::STATE_EARLY || (*rec)[PlayState::TAP_TIME] > track)
            continue;
        play.setTapState(rec, PlayState::STATE_HIT);
        // Only a hold reaching its end leaves offset 0 on an early record; a press early by 0 is a hit.
        mHoldEndCounted = (*rec)[PlayState::TAP_OFFSET] == 0;
        tapHit((*rec)[PlayState::TAP_LANE], (*rec)[PlayState::TAP_OFFSET]);
        mHoldEndCounted = false;
    }
}

void Game::tapHit(int32_t b, int32_t offset) {
    if (!mPlayState) return;
    // Read before the hit is passed to the play state, so the effect matches the multiplier in
    // force when the tap landed.
    const int32_t k = mPlayState->getMultiplier();
    int32_t kind = k >= 1 && k <= 3 ? 1 : k >= 4 && k <= 6 ? 2 : k >= 7 && k <= 9 ? 3 : 0;
    const bool show = validButton(b);
    // Hits well off the mark get an extra effect, row 4 for early and row 5 for late, and fall
    // back to the plain hit effect whatever the multiplier.
    if (offset >= MARK_WINDOW) {
        if (show) mEffectFrames[4][static_cast<std::size_t>(b)] = 0;
        kind = 0;
    } else if (offset <= -MARK_WINDOW) {
        if (show) mEffectFrames[5][static_cast<std::size_t>(b)] = 0;
        kind = 0;
    }
    if (show) mEffectFrames[static_cast<std::size_t>(kind)][static_cast<std::size_t>(b)] = 0;
    mPlayState->tapHit(offset);
    mTapsHitTotal += 1;
    const char* result = mHoldEndCounted                                 ? "held"
                         : std::abs(offset) <= PlayState::PERFECT_WINDOW ? "perfect"
                                                                         : "hit";
    // The sign is turned for the log, so there a negative offset means early.
    debug::Debug::log(
        core::msg("tap lane=", b, " offset=", -offset, " ", result, " t=", currentTimeMillis()));
}

void Game::tapFalse(int32_t b) {
    if (!mPlayState) return;
    mPlayState->tapFalse();
    if (validButton(b)) mEffectFrames[6][static_cast<std::size_t>(b)] = 0;
    debug::Debug::log(core::msg("tap lane=", b, " offset=0 false t=", currentTimeMillis()));
}

void Game::tapHeld(int32_t ms) {
    if (!mPlayState) return;
    mPlayState->tapHeld(ms);
    mHeldTimeTotal += ms;
}

// ---------------------------------------------------------------------------- flow and multiplier

int32_t Game::getAdrenalineDiscrete(int32_t levels) {
    if (!mPlayState) return 0;
    // Maps flow to a step from 0 to levels: a shifted flow of 50 with 8 levels gives step 4. The
    // product is 64-bit, and the minimum caps flow beyond 100.
    return std::min(levels, static_cast<int32_t>(((int64_t{mPlayState->mFlow} >> 10) * levels) / 100));
}

void Game::updateAdrenalineIntensity() {
    if (!mPlayState) return;
    if (mAdrenalineRegion) {
        // All children are hidden first so that just the one for the current step shows. Step 4
        // shows child 3; steps 0 and 1 show none.
        mAdrenalineRegion->setChildrenVisible(false);
        const int32_t k = getAdrenalineDiscrete(mAdrenalineRegion->getNumChildren());
        if (k >= 2)
            if (RegionRef child = mAdrenalineRegion->getChild(k - 1)) {
                child->setVisible(true);
                // The maximum avoids a remainder by zero for a child without frames.
                child->setVisualFrame(getTicks() % std::max(1, child->getNumFrames()));
            }
    }
    const int32_t m = mPlayState->getMultiplier();
    // The pop shrinks only on calls where the multiplier stays the same; a change starts it again
    // at full size.
    if (m == mLastMultiplier) {
        handleHighestMultiplier(m);
        if (mMultiplierPopBase > 0) mMultiplierPop = std::max(0, mMultiplierPop - 128);
    } else {
        onMultiplierChanged(mLastMultiplier, m);
        mLastMultiplier = m;
    }
}

void Game::onMultiplierChanged(int32_t oldMultiplier, int32_t newMultiplier) {
    if (newMultiplier >= 1 && mMultiplierBadge) mMultiplierBadge->setFrame(newMultiplier - 1);
    mMultiplierPopBase = mMultiplierPop = newMultiplier >= 1 ? FM::ONE : 0;
    // The badge and the pop above are updated on either profile; only the sounds below need the
    // high one.
    if (!mHighProfile) return;
    if (oldMultiplier < newMultiplier) {
        if (newMultiplier < 6)
            crowdCheer();
        else
            crowdEnthusiastic();
        // Indexed by the new multiplier, with -1 for no voice: reaching 2 plays sound 49, reaching
        // 4 plays none.
        static constexpr int32_t voices[10] = {-1, -1, 49, 47, -1, 45, -1, 50, -1, 48};
        if (newMultiplier >= 0 && newMultiplier <= 9 && voices[newMultiplier] >= 0)
            playSound(voices[newMultiplier]);
    } else if (oldMultiplier > newMultiplier && oldMultiplier >= 5) {
        playSound(55);
    }
}

void Game::handleHighestMultiplier(int32_t m) {
    if (!mHighProfile) return;
    // Dropping below 9 cancels a waiting reaction, so the delay starts afresh when 9 is reached
    // again.
    if (m < 9) {
        mReactionTime = -1;
        return;
    }
    // -1 means no reaction is scheduled. This call only picks a time; a later call plays the
    // reaction once that time has passed.
    if (mReactionTime < 0) {
        mReactionTime = getLevelTime() + FM::getRandom(5000, 12000);
        return;
    }
    if (getLevelTime() <= mReactionTime) return;
    int32_t r = std::abs(FM::getRandom(9)) % 9;
    // Avoids the same reaction twice running by taking the next one, with 8 wrapping to 0.
    if (r == mLastReaction) r = (r + 1) % 9;
    mLastReaction = r;
    if (r <= 6) {
        // A lower draw gives a longer chain of crowd sounds: 3 plays enthusiastic, cheer,
        // enthusiastic and then sound 45, while 6 plays sound 45 alone.
        for (int32_t e = r; e < 6; ++e) {
            if (e % 2 == 0)
                crowdCheer();
            else
                crowdEnthusiastic();
        }
        playSound(45);
    } else {
        playSound(r == 7 ? 50 : 48);
    }
    mReactionTime = -1;
}

// ---------------------------------------------------------------------------- autoplay

void Game::simulatePerfectGame() {
    if (!mPlayState || !mPlayState->getPendingTaps()) return;
    const int64_t now = currentTimeMillis();
    for (int32_t i = 0; i < BUTTONS; ++i) {
        // Fingers count from 1 because touch id 0 means a free button.
        const int32_t finger = i + 1;
        // Carries out the releases noted by an earlier call. Letting go in the same call as the
        // press would reset the button before the evaluation could see it.
        if ((mAutoplayReleaseMask >> i) & 1) {
            for (int32_t b = 0; b < BUTTONS; ++b)
                if (getButtonActivatedBy(b) == finger) {
                    resetButton(b);
                    resetButtonDrag(b);
                    resetActiveDrag(getButtonDragIndex(b));
                }
            mAutoplayReleaseMask &= ~(1 << i);
        }
        const int32_t c = getButtonDragIndex(i);
        // Puts the held control exactly on its target, so the stray check in evaluateTaps finds no
        // distance between them.
        if (getDragActivatedBy(c) == finger && isDragValid(c))
            setDragState(c, getActiveDragFactor(c), finger, now);
    }
    const std::shared_ptr<core::util::Queue>& queue = mPlayState->getPendingTaps();
    const int64_t start = mPlayState->getTimeOffset();
    for (int32_t i = 0; i < queue->getCount(); ++i) {
        const core::IntArray rec = record(queue->peek(i));
        const int32_t lane = (*rec)[PlayState::TAP_LANE];
        if ((*rec)[PlayState::TAP_STATE] == PlayState::STATE_HIT || !validButton(lane)) continue;
        const int64_t at = (*rec)[PlayState::TAP_TIME] + start;
        // A drag end counts in the evaluation when it is not after the track time, so its finger
        // is let go from that tick on; a press lands only once its time has passed.
        const bool dragEnd = (*rec)[PlayState::TAP_DRAG_START] >= 0;
        if (dragEnd ? at > now : at >= now) continue;
        if (!dragEnd) {
            // The touch rectangle's centre: the press lands on this lane's button whatever the
            // highlight region looks like.
            const core::Rect& r = mButtonRects[static_cast<std::size_t>(lane)];
            // The press carries the record's own time instead of the current one, so the
            // evaluation measures an offset of 0 however late this tick runs.
            activateNearestButton(lane + 1, static_cast<int32_t>((int64_t{r.left} + r.right) / 2),
                                  static_cast<int32_t>((int64_t{r.top} + r.bottom) / 2), at);
        }
        if ((*rec)[PlayState::TAP_DRAG_END] < 0) {
            // A drag may end on the other button of its control, so the finger to lift is the
            // control's holder and not the end lane's. A drag from lane 0 to lane 1 is held by
            // finger 1, which sets bit 0. A record that leads into another segment skips this and
            // keeps its finger down.
            const int32_t holder = getDragActivatedBy(getButtonDragIndex(lane));
            mAutoplayReleaseMask |= holder > 0 && holder <= BUTTONS ? 1 << (holder - 1) : 1 << lane;
        }
    }
}

// ---------------------------------------------------------------------------- level result

void Game::initiateGameLost() {
    // The loss is not passed along: the grading recognises it by mRespect being below 1.
    stopTapline();
    evaluateGameResult();
}

void Game::evaluateGameResult() {
    if (isTaplineActive()) stopTapline();
    mPointsToNextMedal = -1;
    mResultNewBest = false;
    // Outcome 1 stands for a medal or a preview, 2 for no medal or no section, 3 for a lost level.
    // A grade of -1 means no medal.
    int32_t outcome = 1;
    int32_t grade = -1;
    if (!mPreviewMode && !mPlayState) {
        // The end trigger without a section (authored in data, or its tap event skipped): nothing
        // was played, so nothing is graded or recorded.
        mResultScore = mResultHitRatio = mResultErrors = 0;
        mResultAccuracy = -1;
        mResultMedal = -1;
        mResultTitle = TITLE_NO_MEDAL;
        outcome = 2;
    } else if (!mPreviewMode) {
        const PlayState& p = *mPlayState;
        mResultScore = p.mScore;
        // Held in hundredths of a percent: 45 hits out of 60 taps give 7500. A section without
        // taps gives 0 instead of dividing by zero.
        mResultHitRatio =
            p.mTapCount > 0
                ? static_cast<int32_t>(
                      (static_cast<float>(p.mHits) * 100.0f / static_cast<float>(p.mTapCount)) * 100.0f)
                : 0;
        mResultErrors = p.mFalseTaps + p.mMisses;
        mResultAccuracy = mPlayState->getAverageAccuracy();
        const bool normal = getDifficulty() == 1;
        // Compared before the record is overwritten, because the cheat bookkeeping further down
        // needs to know whether this result raised it.
        const bool scoreRaised = mResultScore > getRecord(mLevel, 3);
        if (scoreRaised) setRecord(mLevel, 3, mResultScore);
        if (mResultHitRatio > getRecord(mLevel, 4)) setRecord(mLevel, 4, mResultHitRatio);
        if (normal && mResultHitRatio > getRecord(mLevel, 5)) setRecord(mLevel, 5, mResultHitRatio);
        // Counts each graded run, lost ones included; record 8 below counts only runs that earned
        // a medal. The score and hit records above are likewise raised even by a lost run.
        setRecord(mLevel, 7, getRecord(mLevel, 7) + 1);
        if (p.mRespect < 1) {
            mResultTitle = TITLE_LOST;
            mResultMedal = -1;
            outcome = 3;
            crowdBoo();
        } else {
            // Normal difficulty reads its thresholds from columns 7 to 9 and grades 3 to 5;
            // otherwise columns 4 to 6 give grades 0 to 2. A normal medal of the lowest kind
            // therefore outranks the best one from the other difficulties in record 1.
            const int32_t first = normal ? 7 : 4, top = normal ? 5 : 2;
            const int32_t t1 = RM::getValue(LEVELS, mLevel, first),
                          t2 = RM::getValue(LEVELS, mLevel, first + 1),
                          t3 = RM::getValue(LEVELS, mLevel, first + 2);
            int32_t toNext = -1;
            // With thresholds 1000, 2000 and 3000, a normal score of 2400 gets grade 4 with 600
            // points to the next medal. The top grade leaves toNext at -1, as nothing is left to
            // reach.
            if (mResultScore >= t3) {
                grade = top;
            } else if (mResultScore >= t2) {
                grade = top - 1, toNext = t3 - mResultScore;
            } else if (mResultScore >= t1) {
                grade = top - 2, toNext = t2 - mResultScore;
            } else {
                toNext = t1 - mResultScore;
            }
            if (grade > getRecord(mLevel, 1)) {
                mResultNewBest = true;
                setRecord(mLevel, 1, grade);
                if (!normal) setRecord(mLevel, 2, grade);
                updateCountryDetails(mLocation);
                updateWorldMedalForLocation(mLocation);
                updateUnlockables();
            }
            if (grade < 0) {
                mResultTitle = TITLE_NO_MEDAL;
                outcome = 2;
            } else {
                setRecord(mLevel, 8, getRecord(mLevel, 8) + 1);
                // One bit per character. The limit of 31 keeps the shift clear of the sign bit.
                if (mCharacter >= 0 && mCharacter < 31)
                    setRecord(mLevel, 6, getRecord(mLevel, 6) | (1 << mCharacter));
                if (mResultAccuracy >= 0) {
                    // For accuracy and errors lower is better, so a negative record has to count
                    // as empty; otherwise no result could ever beat it.
                    if (mResultAccuracy < getRecord(mLevel, 11) || getRecord(mLevel, 11) < 0)
                        setRecord(mLevel, 11, mResultAccuracy);
                    if (normal && (mResultAccuracy < getRecord(mLevel, 12) || getRecord(mLevel, 12) < 0))
                        setRecord(mLevel, 12, mResultAccuracy);
                }
                // Taps that were never hit count as errors here, whether or not they were recorded
                // as misses, unlike in mResultErrors.
                const int32_t errors = p.mFalseTaps + p.mTapCount - p.mHits;
                if (errors < getRecord(mLevel, 13) || getRecord(mLevel, 13) < 0)
                    setRecord(mLevel, 13, errors);
                // Both grade ranges repeat bronze, silver, gold in threes: grades 2 and 5 are
                // gold, 1 and 4 silver, 0 and 3 bronze.
                const int32_t step = grade % 3;
                mResultTitle = step == 2 ? TITLE_GOLD : step == 1 ? TITLE_SILVER : TITLE_BRONZE;
                if (step == 2)
                    crowdEnthusiastic();
                else
                    crowdCheer();
                mMedalWon = true;
            }
            mResultMedal = grade;
            mPointsToNextMedal = toNext;
        }
        // The record is the cheat's while a cheated best score or medal stands in it; an honest
        // result at least as good in both takes it back.
        if (earningWithCheat()) {
            if (scoreRaised || mResultNewBest) mCheatedLevels |= levelBit(mLevel);
        } else if (mResultScore >= getRecord(mLevel, 3) && grade >= getRecord(mLevel, 1)) {
            // The records were already updated above, so an honest new best passes this test by
            // being equal to them.
            mCheatedLevels &= ~levelBit(mLevel);
        }
    }
    checkIngameAchievements(true);
    checkStatisticsAchievements();
    if (!earningWithCheat()) reEarnCheatedAchievements();
    if (!mPreviewMode) updateBattleResultOverlays();
    updateLocalScore();
    // Saved with the result, so that a stop before the saved level is gone still tells that level
    // as older than this result.
    if (!mPreviewMode) ++mLevelEnds;
    // The online post of this result waits in the same record as the result, until the results
    // screen (or, after a stop, the next main menu) sends it.
    if (!mPreviewMode && !mTutorial && mLocation >= 0 && mLocation < LOCATION_COUNT)
        mPendingPostLocations |= 1 << mLocation;
    // Has to follow the level count and the pending post bit, so that both are stored together
    // with the result they belong to.
    saveProgress();
    // A level saved while it ran must not come back after its result: it would be scored twice.
    if (mRecordStoresReady && !mPreviewMode) RM::deleteRecordStore(STORE_PAUSED);
    mLevelFinished = !mPreviewMode && !mTutorial;
    debug::Debug::log(core::msg("outcome ", outcome, " grade=", mPreviewMode ? -1 : grade,
                                " score=", mPreviewMode ? 0 : mResultScore, " t=", currentTimeMillis()));
    // Comes last, once the result is graded and saved. The outcome travels as the action's
    // parameter.
    executeAction(core::ActionHandler::createAction(ACTION_OUTRO, outcome));
}

}  // namespace game
