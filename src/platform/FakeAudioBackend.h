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
        int64_t timeMs;  // game clock at the call
        int player;      // 1, 2, ... in creation order; 0 for a failed creation
        int resourceId;
        std::string op;  // create, play, stop, isPlaying, getCurrentTime, setCurrentTime,
                         // setVolume, setNumberOfLoops, getDuration, release, setUpSession
        double value;    // the argument or the answer
    };

    // With `readResourceFiles`, an id never added is looked up as the resource file "/r<id>.bin":
    // present and decodable, it plays for the file's length (stepped runs over real content).
    explicit FakeAudioBackend(bool readResourceFiles = false);

    // A decodable sound file of that length; a resource id never added is a missing file.
    void addFile(int resourceId, int durationMs);
    // A file that is there but cannot be decoded.
    void addBrokenFile(int resourceId);

    std::unique_ptr<AudioPlayer> createPlayer(int resourceId, std::string& error) override;
    void setUpSession() override;

    std::vector<Call> calls() const;
    // The calls of one operation, optionally of one resource's players only.
    std::vector<Call> calls(const std::string& op, int resourceId = -1) const;
    void clearCalls();

    struct Log {
        mutable std::mutex lock;
        std::vector<Call> calls;
        int nextPlayer = 1;
        void add(int player, int resourceId, const std::string& op, double value);
    };

  private:
    std::shared_ptr<Log> mLog;  // shared with the players, which may outlive the backend
    std::map<int, int> mFiles;  // resource id -> duration in ms, -1 undecodable
    bool mReadResourceFiles;
};

}  // namespace platform
