/*
 * Takes one audio player through start, fade, pause and stop. Loudness is the product of the
 * channel volume (0 to 100) and the fade level (0 to FM::ONE); updateVolume hands the result to
 * the player. Each tick moves the level by the fade step, whose sign gives the direction and whose
 * 0 means that no fade is running. When a fade-out reaches 0, the paused flag decides between a
 * pause, which keeps the flag, and a stop, which clears it.
 */
#include "sound/avaudio/SoundChannel.h"

#include <algorithm>

#include "base/Arith.h"
#include "core/app/MainThread.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "platform/Clock.h"
#include "sound/avaudio/Sound.h"

namespace sound::avaudio {

using core::math::FM;
namespace arith = core::arith;

namespace {
constexpr int32_t LOOP_FLAG = 2;

// The game loop's clock; while no game object exists (tools, tests), the platform's millisecond
// clock, which is what the game's timer reads.
int64_t gameClock() {
    auto loop = core::MainThread::getInstance();
    return loop ? loop->currentTimeMillis() : platform::Clock::currentTimeMillis();
}
}  // namespace

SoundChannel::~SoundChannel() = default;

int32_t SoundChannel::column(int32_t c) const { return core::RM::getValue(mSoundTable, mSoundId, c); }

void SoundChannel::init(Sound& sound, int32_t table, int32_t row) {
    int32_t resource = core::RM::getValue(table, row, 0);
    // The old player goes even when the new row has no file; the channel is then left without one.
    if (mPlayer) {
        stop();
        freeJ();
    }
    mResourceId = resource;
    if (resource < 0) return;
    mSoundTable = table;
    mSoundId = row;
    mFlags = core::RM::getValue(table, row, 6);
    mPriority = core::RM::getValue(table, row, 5);
    mLoop = (mFlags & LOOP_FLAG) != 0;
    mPlayer = sound.createPlayer(row);
    // -1 lies outside the volume range, so the next updateVolume is sure to reach the new player.
    mPushedVolume = -1;
}

int32_t SoundChannel::getPriority() { return isPlaying() ? mPriority : -1; }

int32_t SoundChannel::getActiveTune() { return isPlaying() ? mSoundId : -1; }

void SoundChannel::setVolume(int32_t volume) {
    if (!mPlayer) return;
    // Column 4 is the row's own percentage: a volume of 50 on a row with 80 gives 40.
    mVolume = FM::clamp(arith::div(arith::mul(volume, column(4)), 100), 0, 100);
    updateVolume();
}

void SoundChannel::applyLoopCount() { mPlayer->setNumberOfLoops(mLoop ? -1 : 0); }

void SoundChannel::play(int32_t startMs) {
    if (!mPlayer || mMuted) return;
    if (!mPaused) {
        // A sound already playing is not restarted; one fading out fades back in.
        if (isPlaying())
            fadeIn();
        else
            doPlay(startMs);
        return;
    }
    // Resume after a pause.
    if (mFadeStep <= 0) fadeIn();
    mPaused = false;
    applyLoopCount();
    updateVolume();
    // The player takes seconds, so 1500 ms becomes 1.5.
    mPlayer->setCurrentTime(startMs / 1000.0);
    mPlayer->play();
}

void SoundChannel::doPlay(int32_t startMs) {
    if (!mPlayer) return;
    stop();
    fadeIn();
    mPlayer->setCurrentTime(startMs / 1000.0);
    mPushedVolume = -1;
    updateVolume();
    // Looping rows loop from their first start too, not only after a pause.
    applyLoopCount();
    mPlayer->play();
}

void SoundChannel::pause() {
    if (!isPlaying()) return;
    // Set before fadeOut, which reads the flag at once when the row has no fade length.
    mPaused = true;
    fadeOut(-1);
}

// A negative length means the row's own, from column 2. A fade-out already running keeps its pace.
// For 15 ticks the step is -(1024 / 15) = -68, so a full level is down to 4 after 15 ticks and
// clamped to 0 by the next.
void SoundChannel::fadeOut(int32_t ticks) {
    if (!mPlayer || mFadeStep < 0) return;
    if (ticks < 0) ticks = column(2);
    if (ticks < 1) {
        if (mPaused)
            pausePlayer();
        else
            stop();
        return;
    }
    // Lengths beyond 1024 ticks still fade (a step of 0 would never end).
    mFadeStep = -std::max(1, FM::ONE / ticks);
}

void SoundChannel::stop() {
    if (!mPlayer) return;
    pausePlayer();
    mPaused = false;
}

void SoundChannel::unPause() { mPaused = false; }

void SoundChannel::tick() {
    if (!isPlaying() || mFadeStep == 0) return;
    mFadeLevel = FM::clamp(arith::add(mFadeLevel, mFadeStep), 0, FM::ONE);
    if (mFadeLevel <= 0 || mFadeLevel >= FM::ONE) {
        mFadeStep = 0;
        if (mFadeLevel == 0) {
            if (mPaused)
                pausePlayer();
            else
                stop();
        }
    }
    updateVolume();
}

bool SoundChannel::isPlaying() { return mPlayer && mPlayer->isPlaying(); }

void SoundChannel::mute(bool muted) {
    // Only the change to muted stops the player; afterwards play refuses to start, while doPlay
    // does not look at the flag.
    if (muted && mPlayer && !mMuted) stop();
    mMuted = muted;
}

void SoundChannel::freeJ() {
    if (!mPlayer) return;
    stop();
    mPlayer.reset();
}

int32_t SoundChannel::getPlayTime() {
    if (!mPlayer) return 0;
    return arith::f2i(mPlayer->getCurrentTime() * 1000.0);
}

// Now less the time played: at clock 5000 with 1200 ms played, the start was 3800.
int64_t SoundChannel::getStartTime() { return arith::sub64(gameClock(), getPlayTime()); }

void SoundChannel::updateVolume() {
    if (!mPlayer) return;
    int32_t v = getVolume();
    if (v == mPushedVolume) return;
    mPlayer->setVolume(static_cast<float>(v / 100.0));
    mPushedVolume = v;
}

void SoundChannel::fadeIn() {
    if (!mPlayer) return;
    if (mFadeLevel != 0 && mFadeStep >= 0) return;  // audible and not fading out
    int32_t n = column(1);
    // The level is left where it is, so a fade-out caught halfway turns round without a jump. A
    // length of 0 or 1 goes to full level at once.
    if (n > 1) {
        mFadeStep = std::max(1, FM::ONE / n);
    } else {
        mFadeLevel = FM::ONE;
        mFadeStep = 0;
    }
}

// Volume 80 at half level, 512 of 1024, gives 40.
int32_t SoundChannel::getVolume() { return arith::sar(arith::mul(mVolume, mFadeLevel), FM::FIX); }

void SoundChannel::pausePlayer() {
    // Touches neither the paused flag nor the fade level, so pause and stop can both use it.
    if (mPlayer) mPlayer->stop();
}

}  // namespace sound::avaudio
