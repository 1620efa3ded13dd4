#pragma once
// The demo game's sounds, synthesised at build time: the 120 BPM level track, the menu music,
// clicks and crowd sounds, encoded as bytes the game's player decodes (WAV, or Ogg Vorbis for the
// long crowd loops), and the rows of the sound table that name them.
#include <cstdint>
#include <string>
#include <vector>

namespace respack {

// Mono float samples at kSoundRate.
using Samples = std::vector<float>;
constexpr int kSoundRate = 44100;

// Audio files live at resource ids of their own, above the pack's ids: the player reads them as
// plain files and nothing reads them through the resource manager.
constexpr int kSoundResourceBase = 3000;
constexpr int kMusicTrackResource = kSoundResourceBase + 0;  // also column 0 of the tracks table
constexpr int kMusicTrackBpm = 120;
constexpr int kSoundTableRows = 70;
constexpr int kSoundTableColumns = 7;

enum class SoundEncoding { Wav, Ogg };

struct DemoSound {
    int soundId;      // row of the sound table
    int resourceId;   // audio file r<id>.bin; shared by rows that play the same file
    int fadeInTicks;
    int fadeOutTicks;
    int volumePercent;
    int priority;
    int flags;        // 2 = loop
};

// 16-bit PCM WAV or Ogg Vorbis bytes of mono samples; throws std::runtime_error on failure.
std::vector<uint8_t> encodeSound(const Samples& samples, int rate, SoundEncoding encoding);

// The synthesised sounds.
Samples synthMusicTrack(int bpm, int bars);  // 4/4: kick on every beat, snare on 2 and 4
Samples synthMenuMusic();                    // loops seamlessly
Samples synthClick();
Samples synthWhoosh();
Samples synthCrowdLoop(uint32_t seed);       // loops seamlessly
Samples synthCheer(uint32_t seed, bool enthusiastic);
Samples synthBoo(uint32_t seed);
Samples synthTone(double startHz, double endHz, double seconds, int harmonics);
Samples synthVoice(uint32_t seed);

// Every row of the sound table that has a sound; the other rows hold -1 in column 0.
std::vector<DemoSound> demoSounds();
// The sound table's cells in row order (kSoundTableRows rows of kSoundTableColumns).
std::vector<int32_t> soundTableCells();
// The audio resources the table names, with the encoded bytes of each: (resource id, bytes).
std::vector<std::pair<int, std::vector<uint8_t>>> demoSoundFiles();
// One of them.
std::vector<uint8_t> demoSoundFile(int resourceId);

}  // namespace respack
