#pragma once
// The audio backend of tests and stepped runs: players without sound whose time follows the game
// clock (the manual clock when one is installed), and a record of every call made to them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioBackend.h"

namespace platform {

class FakeAudioBackend : public AudioBackend {
  public:
    struct Call {
        int64_t timeMs;    // game clock at the call
        int player;        // 1, 2, ... in creation order; 0 for a failed creation
        std::string file;  // the player's sound file; empty for setUpSession
        std::string op;    // create, play, stop, isPlaying, getCurrentTime, setCurrentTime,
                           // setVolume, setNumberOfLoops, getDuration, release, setUpSession
        double value;      // the argument or the answer
    };

    // With `readResourceFiles`, a file never added is looked up in the resource folder: present
    // and decodable, it plays for the file's length (stepped runs over real content). Without
    // `recordCalls` nothing is written down: a long run keeps no record of its calls.
    explicit FakeAudioBackend(bool readResourceFiles = false, bool recordCalls = true);

    // A decodable sound file of that length; a file never added is missing.
    void addFile(const std::string& fileName, int durationMs);
    // A file that is there but cannot be decoded.
    void addBrokenFile(const std::string& fileName);

    std::unique_ptr<AudioPlayer> createPlayer(const std::string& fileName, std::string& error) override;
    void setUpSession() override;

    std::vector<Call> calls() const;
    // The calls of one operation, optionally of one file's players only.
    std::vector<Call> calls(const std::string& op, const std::string& file = "") const;
    void clearCalls();

    struct Log {
        mutable std::mutex lock;
        std::vector<Call> calls;
        int nextPlayer = 1;
        bool record = true;
        void add(int player, const std::string& file, const std::string& op, double value);
    };

  private:
    std::shared_ptr<Log> mLog;          // shared with the players, which may outlive the backend
    std::map<std::string, int> mFiles;  // file name -> duration in ms, -1 undecodable
    bool mReadResourceFiles;
};

}  // namespace platform
