#pragma once
// The demo game's sounds, synthesised at build time: the 120 BPM level track, the menu music,
// clicks and crowd sounds, encoded as bytes the game's player decodes (WAV, or Ogg Vorbis).
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

// Mono float samples at kSoundRate.
using Samples = std::vector<float>;
constexpr int kSoundRate = 44100;

constexpr int kMusicTrackBpm = 120;

enum class SoundEncoding { Wav, Ogg };

// 16-bit PCM WAV or Ogg Vorbis bytes of mono samples; an Ogg stream carries the given serial
// number, so equal samples give equal bytes. Throws std::runtime_error on failure.
std::vector<uint8_t> encodeSound(const Samples& samples, int rate, SoundEncoding encoding,
                                 uint32_t streamSerial = 1);

// Gives every page of an Ogg stream the serial number and recomputes the page checksums. Throws
// std::runtime_error when the bytes are not whole Ogg pages.
void setOggSerial(std::vector<uint8_t>& ogg, uint32_t serial);

// The synthesised sounds.
Samples synthMusicTrack(int bpm, int bars);  // 4/4: kick on every beat, snare on 2 and 4
Samples synthMenuMusic();                    // loops seamlessly
Samples synthClick();
Samples synthWhoosh();
Samples synthCrowdLoop(uint32_t seed);  // loops seamlessly
Samples synthCheer(uint32_t seed, bool enthusiastic);
Samples synthBoo(uint32_t seed);
Samples synthTone(double startHz, double endHz, double seconds, int harmonics);
Samples synthVoice(uint32_t seed);

// The demo sound of a kind: music (bpm, bars), menu, click, whoosh, miss, falsetap, crowd,
// cheer, boo, enthusiastic, warning, drop, outro (bpm), voice, multiplier; `variant` picks among
// the variants of a kind and `seed` varies the noisy ones. Throws std::invalid_argument for an
// unknown kind.
Samples synthDemoSound(const std::string& kind, int variant, uint32_t seed, int bpm, int bars);

}  // namespace respack
