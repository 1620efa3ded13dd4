#include "platform/AudioDevice.h"

#include <SDL.h>

#include <chrono>
#include <vector>

#include "platform/AlsaErrors.h"
#include "platform/Clock.h"

namespace platform {

AudioDevice::AudioDevice(bool headless) {
    alsa::silenceLibraryErrors();
    if (!headless && openSdl(nullptr)) return;
    if (openSdl("dummy")) return;
    // No SDL audio at all: consume blocks on our own thread at the nominal rate.
    mDriver = "thread";
    mMixer =
        std::make_shared<AudioMixer>(kRate, kBlockFrames, kBlockFrames, AudioMixer::Playout::FromHandOver);
    mRunning = true;
    mThread = std::thread([this] {
        std::vector<float> buf(static_cast<std::size_t>(kBlockFrames) * AudioMixer::kChannels);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(1000000LL * kBlockFrames / kRate);
        while (mRunning) {
            mMixer->render(buf.data(), kBlockFrames, Clock::monotonicMicros());
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

bool AudioDevice::openSdl(const char* driver) {
    if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        mOpenError += std::string(driver ? driver : "default") + " driver: " + SDL_GetError() + "; ";
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = kBlockFrames;
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts for us, so the mixer always sees this exact format.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        mOpenError += std::string(driver ? driver : "default") + " device: " + SDL_GetError() + "; ";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mSdlAudio = true;
    const char* name = SDL_GetCurrentAudioDriver();
    mDriver = name ? name : "?";
    // SDL's disk and dummy drivers pass each block on as they get it and then wait while it plays:
    // only that block is held. A real driver holds its buffer: the block just written and the one
    // being played.
    {
        std::lock_guard<std::mutex> hold(mCallbackLock);
        if (mDriver == "disk" || mDriver == "dummy")
            mMixer = std::make_shared<AudioMixer>(have.freq, have.samples, have.samples,
                                                  AudioMixer::Playout::FromHandOver);
        else
            mMixer = std::make_shared<AudioMixer>(have.freq, have.samples, 2 * have.samples);
    }
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void AudioDevice::callback(void* user, uint8_t* stream, int len) {
    auto* self = static_cast<AudioDevice*>(user);
    int64_t now = Clock::monotonicMicros();
    int frames = len / static_cast<int>(sizeof(float) * AudioMixer::kChannels);
    std::lock_guard<std::mutex> hold(self->mCallbackLock);
    self->mMixer->render(reinterpret_cast<float*>(stream), frames, now);
}

AudioDevice::~AudioDevice() {
    if (mSdlAudio) {
        SDL_CloseAudioDevice(mDevice);  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // After the last callback's render, as seen through our own lock.
        std::lock_guard<std::mutex> hold(mCallbackLock);
    }
    mRunning = false;
    if (mThread.joinable()) mThread.join();
}

}  // namespace platform
