#pragma once
// The one audio output of the process: an SDL2 audio device feeding from our mixer. Headless runs,
// and machines where no real device opens, use SDL's dummy driver, which consumes audio in real
// time; if even that fails a thread of our own consumes it at the nominal rate. Otherwise SDL
// picks the driver (SDL_AUDIODRIVER names one, e.g. "disk", which writes to SDL_DISKAUDIOFILE).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AudioMixer.h"

namespace platform {

class AudioDevice {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kBlockFrames = 441;  // 10 ms

    explicit AudioDevice(bool headless);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const std::shared_ptr<AudioMixer>& mixer() const { return mMixer; }
    // "dummy", the SDL driver's name, or "thread" for our own fallback.
    const std::string& driverName() const { return mDriver; }
    // What went wrong on the way to the driver in use; empty when the first choice opened.
    const std::string& openError() const { return mOpenError; }

  private:
    bool openSdl(const char* driver);
    static void callback(void* user, uint8_t* stream, int len);

    std::shared_ptr<AudioMixer> mMixer;
    // Held while SDL's thread renders, and by ours to hand the mixer over and after closing the
    // device: the order between the two threads rests on a lock of ours, not only on SDL's (which
    // the thread sanitizer's build is told not to watch).
    std::mutex mCallbackLock;
    std::string mDriver;
    std::string mOpenError;
    uint32_t mDevice = 0;
    bool mSdlAudio = false;
    std::atomic<bool> mRunning{false};
    std::thread mThread;
};

}  // namespace platform
