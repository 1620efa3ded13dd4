#pragma once
// Scripted input: a text file of timed touches and keys, played into an InputSink on the game
// clock, so that runs on the stepped clock repeat exactly. Format (README.md, "Input scripts"):
//
//   # comment                      blank lines and comments are skipped
//   TIME down FINGER X Y           a finger touches the screen
//   TIME move FINGER X Y           it moves
//   TIME hold FINGER X Y           it stays (a stationary touch)
//   TIME up FINGER X Y             it is lifted
//   TIME cancel FINGER X Y         the system takes it away
//   TIME press KEY                 a device key goes down
//   TIME release KEY               and up again
//   TIME key KEY                   press and release together
//   TIME focus lost                the window loses its focus
//   TIME focus gained              and gets it back
//   TIME shot FILE.png             the newest presented frame is written there, upright
//   TIME post WORD                 an action word goes to the game as a click would send it
//
// TIME is milliseconds of the game clock after the game started, never less than the line
// before. FINGER is a number 0..99 naming a finger for the script; X Y is a point of the picture
// as the window shows it (upright), in pixels, fractions allowed. KEY is a device key code or
// one of up down left right fire softleft softright star. Touch lines with the same TIME next to
// each other form one touch set.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InputSink.h"
#include "platform/Touch.h"

namespace platform {

class InputScript {
  public:
    struct ScriptTouch {
        int finger = 0;
        TouchPhase phase = TouchPhase::Began;
        float x = 0.0f;
        float y = 0.0f;
    };
    struct Event {
        enum class Kind { Touches, KeyPress, KeyRelease, FocusLost, FocusGained, Shot, Post };
        int64_t time = 0;
        Kind kind = Kind::Touches;
        std::vector<ScriptTouch> touches;
        int32_t code = 0;  // of a key, or the action word of a post
        std::string path;  // of a shot
    };

    static constexpr std::size_t MAX_BYTES = 4 << 20;
    static constexpr int MAX_FINGERS = 100;

    // On failure: nullopt, and error names the source and line ("name:12: ...").
    static std::optional<InputScript> parse(std::string_view text, const std::string& name,
                                            std::string& error);
    static std::optional<InputScript> load(const std::string& path, std::string& error);

    const std::vector<Event>& events() const { return mEvents; }
    bool hasShots() const;

  private:
    std::vector<Event> mEvents;
};

class InputScriptPlayer {
  public:
    using ShotHandler = std::function<void(const std::string& path)>;

    InputScriptPlayer(InputScript script, InputSink* sink) : mScript(std::move(script)), mSink(sink) {}

    // Runs each shot line when its time comes; without one shots are skipped.
    void setShotHandler(ShotHandler handler) { mShot = std::move(handler); }
    bool wantsFrames() const { return mScript.hasShots(); }

    // Script time 0 is the game clock value now.
    void start(int64_t now);
    bool isStarted() const { return mStarted; }
    // Delivers, in order, every event whose time has come by now, its touches stamped with now;
    // points go from the upright picture to view coordinates of the device screen under the
    // physical orientation.
    void poll(int64_t now, int orientation, int deviceWidth, int deviceHeight);
    bool isFinished() const { return mNext >= mScript.events().size(); }

  private:
    InputScript mScript;
    InputSink* mSink;
    ShotHandler mShot;
    bool mStarted = false;
    int64_t mBase = 0;
    std::size_t mNext = 0;
    TouchKeys mKeys;
    int32_t mFingerKeys[InputScript::MAX_FINGERS] = {};
};

}  // namespace platform
