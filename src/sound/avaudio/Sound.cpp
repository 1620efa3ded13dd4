/*
 * Routes each call by sound id to the channel at that index and adds what no single channel can
 * decide: the mute switch, the solo channel and one delayed start. Calls that look up a channel
 * ignore an id outside the table, or answer false, 0 or null. initialize has to come first, since
 * it stores the table and fills the channel list. After that tick drives everything timed: fades
 * and the delayed start advance only there.
 */
#include "sound/avaudio/Sound.h"

#include <algorithm>
#include <string>

#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/AudioBackend.h"

namespace sound::avaudio {

namespace {
constexpr int32_t SOLO_FADE_TICKS = 15;
constexpr int32_t SCHEDULE_TICKS = 10;
}  // namespace

Sound::~Sound() = default;

SoundChannel* Sound::channel(int32_t id) const {
    if (id < 0 || id >= static_cast<int32_t>(mChannels.size())) return nullptr;
    return mChannels[static_cast<std::size_t>(id)].get();
}

std::shared_ptr<SoundChannel> Sound::getChannel(int32_t id) const {
    if (!channel(id)) return nullptr;
    return mChannels[static_cast<std::size_t>(id)];
}

void Sound::initialize(int32_t table) {
    // The phone's session calls (playback, active, solo ambient) belong to the backend.
    platform::AudioBackend::current()->setUpSession();
    // Called once; a second call must not leave the first set of players sounding.
    if (!mChannels.empty()) shutDown();
    // Set before the loop, because each channel's init calls back into createPlayer, which looks
    // its row up in mSoundTable.
    mSoundTable = table;
    int32_t rows = core::RM::getHeight(table);
    if (rows <= 0) debug::Debug::log("sound table has no rows", table);
    mChannels.reserve(static_cast<std::size_t>(std::max(0, rows)));
    for (int32_t row = 0; row < rows; ++row) {
        auto c = std::make_shared<SoundChannel>();
        // Added whether or not the row has a file, so that the index in mChannels stays equal to
        // the sound id.
        mChannels.push_back(c);
        c->init(*this, table, row);
    }
}

void Sound::reinitialize(int32_t, int32_t) {}

void Sound::shutDown() {
    if (mChannels.empty()) return;
    for (auto& c : mChannels) {
        c->stop();
        c->freeJ();
    }
    mChannels.clear();
    mSoloChannel = nullptr;
    clearScheduled();
}

std::string Sound::soundFileName(int32_t resource) { return "/r" + std::to_string(resource) + ".bin"; }

bool Sound::isMidi(int32_t id) { return id >= 0 && id <= 2; }

std::unique_ptr<platform::AudioPlayer> Sound::createPlayer(int32_t id) {
    // Column 0 holds the resource number: 12 opens "/r12.bin", and a negative one means the row
    // has no file.
    int32_t resource = core::RM::getValue(mSoundTable, id, 0);
    if (resource < 0) return nullptr;
    std::string error;
    auto player = platform::AudioBackend::current()->createPlayer(soundFileName(resource), error);
    if (!player) debug::Debug::log("sound " + std::to_string(id) + " has no player: " + error);
    return player;
}

void Sound::playSolo(int32_t id) {
    SoundChannel* solo = channel(id);
    if (!solo) return;
    // Stored before play, which turns away every channel but the solo one; an earlier solo would
    // otherwise block this sound.
    mSoloChannel = mChannels[static_cast<std::size_t>(id)];
    play(id);
    for (auto& c : mChannels)
        if (c.get() != solo) c->fadeOut(SOLO_FADE_TICKS);
}

void Sound::play(int32_t id) { play(id, 0); }

void Sound::play(int32_t id, int32_t startMs) {
    SoundChannel* c = channel(id);
    if (!c || mMuted) return;
    if (mSoloChannel && mSoloChannel.get() != c) return;
    // Each start puts the channel back to the master volume, replacing one given through
    // setVolume.
    c->setVolume(mMasterVolume);
    c->play(startMs);
}

bool Sound::isPlaying(int32_t id) {
    SoundChannel* c = channel(id);
    return c && c->isPlaying();
}

void Sound::updateData(int32_t id) {
    if (SoundChannel* c = channel(id)) c->init(*this, mSoundTable, id);
}

void Sound::forcePlay(int32_t id) {
    // Goes straight to doPlay, past the mute and solo checks, and restarts a sound that is already
    // playing.
    if (SoundChannel* c = channel(id)) c->doPlay(0);
}

void Sound::pause() {
    for (auto& c : mChannels) c->pause();
}

void Sound::pause(int32_t id) {
    if (SoundChannel* c = channel(id)) c->pause();
}

void Sound::mute(int32_t id, bool muted) {
    if (SoundChannel* c = channel(id)) c->mute(muted);
}

void Sound::stop() {
    for (auto& c : mChannels) {
        if (c->isPlaying()) {
            // With the paused flag cleared first, the end of the fade stops the channel instead of
            // leaving it paused.
            c->unPause();
            c->fadeOut(-1);
        }
    }
    clearScheduled();
}

void Sound::stop(int32_t id) {
    SoundChannel* c = channel(id);
    if (!c) return;
    if (c->isPlaying()) c->fadeOut(-1);
    if (mSoloChannel.get() == c) mSoloChannel = nullptr;
    if (mScheduledSound == id) clearScheduled();
}

void Sound::setMute(bool muted) {
    // Only the change from unmuted to muted stops the sounds; unmuting restarts nothing.
    if (muted && !mMuted) stop();
    mMuted = muted;
}

void Sound::externalPause() {
    if (mChannels.empty()) return;
    // Cuts the sounds at once, without the fade that pause uses.
    for (auto& c : mChannels) c->stop();
    mSoloChannel = nullptr;
}

void Sound::tick() {
    if (mSoundTable < 0) return;
    for (auto& c : mChannels) {
        // A solo channel found silent here gives up its place, and from then on play accepts the
        // other ids again.
        if (c->isPlaying())
            c->tick();
        else if (c == mSoloChannel)
            mSoloChannel = nullptr;
    }
    if (mScheduledSound >= 0) {
        --mScheduledTicks;
        if (mScheduledTicks == 0) {
            // The id is copied first because clearScheduled overwrites it with -1.
            int32_t id = mScheduledSound;
            clearScheduled();
            play(id);
        }
    }
}

void Sound::setVolume(int32_t id, int32_t volume) {
    if (SoundChannel* c = channel(id)) c->setVolume(volume);
}

int32_t Sound::getPlayTime(int32_t id) {
    SoundChannel* c = channel(id);
    return c && c->isPlaying() ? c->getPlayTime() : 0;
}

int64_t Sound::getStartTime(int32_t id) {
    SoundChannel* c = channel(id);
    return c && c->isPlaying() ? c->getStartTime() : 0;
}

// Only one start can be pending: a second call replaces the first and begins the count again. With
// 10 ticks the sound starts during the tenth tick after the call.
void Sound::schedulePlay(int32_t id) {
    mScheduledTicks = SCHEDULE_TICKS;
    mScheduledSound = id;
}

void Sound::clearScheduled() {
    mScheduledSound = -1;
    mScheduledTicks = -1;
}

}  // namespace sound::avaudio
