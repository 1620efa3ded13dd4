/*
 * Simulates audio players by arithmetic on the game clock: no sound is produced and no timer runs.
 * A player works out its position when one of its methods needs it, so playback ends or loops only
 * when someone looks. The backend maps file names to durations and hands out numbered players,
 * which write their calls to a log shared with the backend. The log's mutex covers the calls and
 * the player counter, but not the file table or a player's own state.
 */
#include "platform/FakeAudioBackend.h"

#include <algorithm>
#include <cmath>

#include "platform/AudioData.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace platform {

namespace {

// While playing, the position is mStartPos plus the time since mStartedAt. The playback fields are
// mutable because the const queries must first bring them up to date.
class FakePlayer : public AudioPlayer {
  public:
    FakePlayer(std::shared_ptr<FakeAudioBackend::Log> log, int id, std::string file, int durationMs)
        : mLog(std::move(log)), mId(id), mFile(std::move(file)), mDuration(durationMs) {}
    ~FakePlayer() override { record("release", 0); }

    bool play() override {
        record("play", 0);
        settle();
        // Playing again while already playing changes nothing. After stop() playback resumes where
        // it was; after a natural end it starts from 0.
        if (!mPlaying) {
            mPlaying = true;
            mStartedAt = Clock::currentTimeMillis();
            mStartPos = mPos;
        }
        return true;
    }
    void stop() override {
        record("stop", 0);
        // Must run before mPlaying is cleared: settle() does nothing for a stopped player, so the
        // time played since the last call would be lost.
        settle();
        mPlaying = false;
    }
    bool isPlaying() const override {
        settle();
        record("isPlaying", mPlaying ? 1 : 0);
        return mPlaying;
    }
    double getCurrentTime() const override {
        settle();
        double t = mPos / 1000.0;
        record("getCurrentTime", t);
        return t;
    }
    void setCurrentTime(double seconds) override {
        record("setCurrentTime", seconds);
        settle();
        // Seconds become milliseconds held within 0 and the duration: 1.5 gives 1500, a negative
        // time gives 0, and NaN or infinity gives 0 as well. The start point is then reset so that
        // elapsed time counts from here.
        mPos =
            std::clamp(std::isfinite(seconds) ? seconds * 1000.0 : 0.0, 0.0, static_cast<double>(mDuration));
        mStartedAt = Clock::currentTimeMillis();
        mStartPos = mPos;
    }
    void setVolume(float volume) override { record("setVolume", volume); }
    void setNumberOfLoops(int loops) override {
        record("setNumberOfLoops", loops);
        // Settles first so that passes already completed are charged to the old loop count. Any
        // negative count is stored as -1, which loops without end.
        settle();
        mLoops = loops < 0 ? -1 : loops;
    }
    double getDuration() const override { return mDuration / 1000.0; }

  private:
    void record(const std::string& op, double value) const { mLog->add(mId, mFile, op, value); }

    // Brings position and state up to the game clock.
    void settle() const {
        if (!mPlaying) return;
        int64_t now = Clock::currentTimeMillis();
        double pos = mStartPos + static_cast<double>(now - mStartedAt);
        // One turn for each full pass since the start. With a duration of 1000 ms, one loop and
        // 1500 ms elapsed, the loop is used up and the position is 500; at 2500 ms a second turn
        // finds no loops left, so the player stops at 0. Lowering mStartPos by the same amount
        // keeps finished passes from being counted again.
        while (pos >= mDuration) {
            if (mLoops == 0 || mDuration <= 0) {
                mPlaying = false;
                mPos = 0;
                return;
            }
            if (mLoops > 0) --mLoops;
            pos -= mDuration;
            mStartPos -= mDuration;
        }
        mPos = pos;
    }

    std::shared_ptr<FakeAudioBackend::Log> mLog;
    int mId;
    std::string mFile;
    int mDuration;
    mutable bool mPlaying = false;
    mutable double mPos = 0;
    mutable double mStartPos = 0;
    mutable int64_t mStartedAt = 0;
    mutable int mLoops = 0;
};

}  // namespace

void FakeAudioBackend::Log::add(int player, const std::string& file, const std::string& op, double value) {
    std::lock_guard<std::mutex> g(lock);
    if (record) calls.push_back(Call{Clock::currentTimeMillis(), player, file, op, value});
}

FakeAudioBackend::FakeAudioBackend(bool readResourceFiles, bool recordCalls)
    : mLog(std::make_shared<Log>()), mReadResourceFiles(readResourceFiles) {
    mLog->record = recordCalls;
}

void FakeAudioBackend::addFile(const std::string& fileName, int durationMs) {
    // At least 1 ms, because a negative duration marks an undecodable file.
    mFiles[fileName] = std::max(1, durationMs);
}

void FakeAudioBackend::addBrokenFile(const std::string& fileName) { mFiles[fileName] = -1; }

std::unique_ptr<AudioPlayer> FakeAudioBackend::createPlayer(const std::string& fileName, std::string& error) {
    auto it = mFiles.find(fileName);
    // The result of decoding is kept in mFiles, failures included, so a file is decoded once. A
    // file that could not be read is not kept and is tried again next time. For example, 22050
    // frames at 44100 Hz give 500 ms.
    if (it == mFiles.end() && mReadResourceFiles) {
        if (auto bytes = Files::readResource(fileName)) {
            int duration = -1;
            std::string ignored;
            if (auto data = decodeAudio(bytes->data(), bytes->size(), 0, ignored))
                duration = static_cast<int>(data->frames * 1000 / data->rate);
            it = mFiles.emplace(fileName, duration < 0 ? -1 : std::max(1, duration)).first;
        }
    }
    if (it == mFiles.end() || it->second < 0) {
        error = (it == mFiles.end() ? "missing sound file " : "undecodable sound file ") + fileName;
        mLog->add(0, fileName, "create", 0);
        return nullptr;
    }
    int id;
    {
        // The lock is held for the counter alone: add() below takes the same non-recursive mutex
        // and would deadlock inside this block.
        std::lock_guard<std::mutex> g(mLog->lock);
        id = mLog->nextPlayer++;
    }
    mLog->add(id, fileName, "create", 1);
    return std::make_unique<FakePlayer>(mLog, id, fileName, it->second);
}

void FakeAudioBackend::setUpSession() { mLog->add(0, "", "setUpSession", 0); }

std::vector<FakeAudioBackend::Call> FakeAudioBackend::calls() const {
    // Hands back a copy, so the caller can walk it while players go on logging.
    std::lock_guard<std::mutex> g(mLog->lock);
    return mLog->calls;
}

std::vector<FakeAudioBackend::Call> FakeAudioBackend::calls(const std::string& op,
                                                            const std::string& file) const {
    std::lock_guard<std::mutex> g(mLog->lock);
    std::vector<Call> out;
    for (const Call& c : mLog->calls)
        if (c.op == op && (file.empty() || c.file == file)) out.push_back(c);
    return out;
}

void FakeAudioBackend::clearCalls() {
    std::lock_guard<std::mutex> g(mLog->lock);
    mLog->calls.clear();
}

}  // namespace platform
