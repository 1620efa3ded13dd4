// Platform input: SDL events to touches and key codes, the upright-to-view mapping, and input
// scripts (parsing, errors, timed playback).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/InputScript.h"
#include "platform/PictureFit.h"
#include "platform/SdlInput.h"
#include "platform/Touch.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

// Writes each callback as one line of text, so a test can compare the order across touches, keys
// and focus in a single list. The touch sets are also kept whole, for the times that the text
// leaves out.
struct Recorder : InputSink {
    std::vector<std::string> log;
    std::vector<TouchSet> sets;
    void touchesEvent(const TouchSet& touches) override {
        sets.push_back(touches);
        std::string s = "touches";
        for (const Touch& t : touches) {
            // Indexed by the phase's number, so the words must stay in the order of the enum.
            static const char* kPhase[] = {"began", "moved", "stationary", "ended", "cancelled"};
            // The cast cuts the fraction off: a view x of 299.52 is logged as 299.
            s += " " + std::to_string(t.key) + ":" + kPhase[static_cast<int>(t.phase)] + "@" +
                 std::to_string(static_cast<int>(t.x)) + "," + std::to_string(static_cast<int>(t.y));
        }
        log.push_back(s);
    }
    void keyPressed(int32_t code) override { log.push_back("press " + std::to_string(code)); }
    void keyReleased(int32_t code) override { log.push_back("release " + std::to_string(code)); }
    void focusChanged(bool gained) override { log.push_back(gained ? "focus gained" : "focus lost"); }
    void postAction(int32_t word) override { log.push_back("post " + std::to_string(word)); }
};

// Integer upright points come back unchanged through the view and the game's rotation into the
// logical screen (stored x, y per orientation: 2 (y, H - x), 3 (W - x, H - y), 4 (W - y, x)).
void gameRotation(int orientation, int lw, int lh, int vx, int vy, int& x, int& y) {
    // lw and lh are the upright size. With 480x320 and orientation 2, the view point (300, 10)
    // gives x = 10 and y = 320 - 300 = 20. Orientations without a case pass through unchanged.
    switch (orientation) {
        case 2:
            x = vy;
            y = lh - vx;
            break;
        case 3:
            x = lw - vx;
            y = lh - vy;
            break;
        case 4:
            x = lw - vy;
            y = vx;
            break;
        default:
            x = vx;
            y = vy;
            break;
    }
}

}  // namespace

TEST(TouchMapping, UprightPointsSurviveViewAndGameRotation) {
    const int dw = 320, dh = 480;
    for (int o : {0, 2, 3, 4}) {
        int uw = 0, uh = 0;
        uprightSize(o, dw, dh, uw, uh);
        // Both extreme corners are tried because off-by-one errors show there. In orientation 2,
        // upright (0, 0) becomes view x 320, one past the last column, and the game's 320 - 320
        // brings it back to 0; upright (479, 319) goes through (1, 479).
        for (auto [ux, uy] :
             std::vector<std::pair<int, int>>{{0, 0}, {10, 20}, {uw - 1, uh - 1}, {uw / 2, 7}}) {
            float vx = 0, vy = 0;
            viewPointFromUpright(static_cast<float>(ux), static_cast<float>(uy), o, dw, dh, vx, vy);
            int x = 0, y = 0;
            gameRotation(o, uw, uh, static_cast<int>(vx), static_cast<int>(vy), x, y);
            EXPECT_EQ(x, ux) << "orientation " << o;
            EXPECT_EQ(y, uy) << "orientation " << o;
        }
    }
}

TEST(TouchMapping, KeysSkipTheTableMarkers) {
    TouchKeys keys;
    EXPECT_EQ(keys.next(), 1);
    EXPECT_EQ(keys.next(), 2);
    // Starts the counter near the top of the range. 0x7FFFFFFE and 0x7FFFFFFF are not handed out:
    // after 0x7FFFFFFD counting goes back to 1, not to 0.
    TouchKeys high(0x7FFFFFFC);
    EXPECT_EQ(high.next(), 0x7FFFFFFC);
    EXPECT_EQ(high.next(), 0x7FFFFFFD);
    EXPECT_EQ(high.next(), 1);
}

TEST(SdlInput, KeyboardSendsTheDeviceCodes) {
    // Several keys share a code: return and space both give -5, and keypad digits match the main
    // row. A code of 0 means the device has no such key.
    struct Case {
        SDL_Keycode key;
        int32_t code;
    } cases[] = {{SDLK_UP, -1},     {SDLK_DOWN, -2},     {SDLK_LEFT, -3},        {SDLK_RIGHT, -4},
                 {SDLK_RETURN, -5}, {SDLK_SPACE, -5},    {SDLK_F1, -6},          {SDLK_F2, -7},
                 {SDLK_0, '0'},     {SDLK_5, '5'},       {SDLK_9, '9'},          {SDLK_KP_2, '2'},
                 {SDLK_KP_0, '0'},  {SDLK_ASTERISK, 42}, {SDLK_KP_MULTIPLY, 42}, {SDLK_a, 0},
                 {SDLK_ESCAPE, 0}};
    for (const Case& c : cases) EXPECT_EQ(SdlInput::deviceKeyCode(c.key), c.code) << SDL_GetKeyName(c.key);

    Recorder rec;
    SdlInput input(&rec);
    // Window size, device screen size and orientation, in that order.
    SdlInput::Geometry g{480, 320, 320, 480, 2};
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_UP;
    EXPECT_TRUE(input.handleEvent(e, g));
    e.key.repeat = 1;  // auto-repeat is not a new press
    input.handleEvent(e, g);
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    input.handleEvent(e, g);
    e.key.keysym.sym = SDLK_a;
    input.handleEvent(e, g);
    // Four events leave two lines: the repeat is dropped, and the release of a key without a
    // device code is not passed on as 0.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"press -1", "release -1"}));
}

TEST(SdlInput, MouseIsOneFingerAndFingersAreTouches) {
    ManualClock clock(1'700'000'000'000);
    // The clock is installed for the whole process, so it must be taken out again before this
    // local object is destroyed.
    Clock::setManual(&clock);
    Recorder rec;
    SdlInput input(&rec);
    // A 960x640 window showing a 320x480 device screen turned by orientation 2 (upright 480x320).
    SdlInput::Geometry g{960, 640, 320, 480, 2};
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;  // no button: nothing
    // The clock still moves to 1 for this event, so the missing 1 in the times at the end shows
    // that it made no touch.
    e.motion.x = 5;
    clock.advance(1);
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 20;  // upright (10, 20) -> view (300, 10)
    e.button.y = 40;
    clock.advance(1);
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_MOUSEMOTION;
    // The window is twice the upright picture, so (40, 40) is upright (20, 20). Orientation 2 maps
    // that to view (320 - 20, 20) = (300, 20).
    e.motion.x = 40;
    e.motion.y = 40;
    clock.advance(1);
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_FINGERDOWN;  // a finger while the mouse is down: a second touch
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 1;
    // SDL gives finger positions as fractions of the window, so 0.5 of 960 is window x 480, half
    // of which is upright 240.
    e.tfinger.x = 0.5f;  // upright (240, 160) -> view (160, 240)
    e.tfinger.y = 0.5f;
    clock.advance(1);
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;  // a press SDL made from a touch: not a second finger
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    clock.advance(1);
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 40;
    e.button.y = 40;
    clock.advance(1);
    input.handleEvent(e, g);
    clock.advance(1);
    // The mouse's touch has already ended, so this cancels touch 2 alone and at the place it was
    // last seen.
    input.cancelAll();  // focus loss ends the finger still down
    e = {};
    e.type = SDL_FINGERUP;  // its late up is not delivered again
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 1;
    clock.advance(1);
    input.handleEvent(e, g);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"touches 1:began@300,10", "touches 1:moved@300,20",
                                                 "touches 2:began@160,240", "touches 1:ended@300,20",
                                                 "touches 2:cancelled@160,240"}));
    // Each touch carries the clock of the event that made it.
    std::vector<int64_t> times;
    for (const TouchSet& set : rec.sets) times.push_back(set.at(0).time - 1'700'000'000'000);
    // The gaps are the events that made no touch: 1 is the motion without a button, 5 the press
    // SDL made from a finger, and 8 the finger's up after the cancel.
    EXPECT_EQ(times, (std::vector<int64_t>{2, 3, 4, 6, 7}));
    Clock::setManual(nullptr);
}

TEST(InputScript, ParsesEventsAndGroupsTouchSets) {
    std::string error;
    auto script = InputScript::parse(
        "# two fingers\n"
        "0 down 0 10 20\n"
        "0 down 1 30.5 40   # same time: one set\n"
        "33 move 0 11 21\n"
        "33 key fire\n"
        "66 up 0 11 21\n"
        "66 up 1 30 40\n"
        "100 press 0x35\n"
        "120 release softleft\n",
        "s", error);
    ASSERT_TRUE(script) << error;
    const auto& ev = script->events();
    // Eight event lines make seven events. The two downs at 0 merge into one set and so do the two
    // ups at 66, while "key fire" splits into a press and a release.
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(ev[0].touches.size(), 2u);
    EXPECT_FLOAT_EQ(ev[0].touches[1].x, 30.5f);
    EXPECT_EQ(ev[1].touches.size(), 1u);
    EXPECT_EQ(ev[2].kind, InputScript::Event::Kind::KeyPress);
    // Script names stand for the same codes the keyboard sends: fire is -5 like return, and
    // softleft is -6 like F1.
    EXPECT_EQ(ev[2].code, -5);
    EXPECT_EQ(ev[3].kind, InputScript::Event::Kind::KeyRelease);
    EXPECT_EQ(ev[4].touches.size(), 2u);
    EXPECT_EQ(ev[5].code, 0x35);
    EXPECT_EQ(ev[6].code, -6);
    EXPECT_EQ(ev[6].time, 120);
}

TEST(InputScript, RejectsBadLinesWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 down 0 1 2\n5 down 0 1 2\n", "s:2: finger 0 is already down"},
        {"0 move 3 1 2\n", "s:1: finger 3 is not down"},
        {"0 down 0 1 2\n0 up 0 1 2\n0 up 0 1 2\n", "s:3: finger 0 is not down"},
        {"\n10 key up\n5 key up\n", "s:3: time 5 is before the line above"},
        {"-1 key up\n", "s:1: bad time '-1'"},
        {"0 key jump\n", "s:1: bad key 'jump'"},
        {"0 down 100 1 2\n", "s:1: bad finger '100' (0..99)"},
        {"0 down 0 1 nan\n", "s:1: bad point"},
        {"0 down 0 1\n", "s:1: expected TIME down FINGER X Y"},
        {"0 wiggle\n", "s:1: unknown event 'wiggle'"},
        {"0 focus away\n", "s:1: expected TIME focus lost or TIME focus gained"},
        {"0 focus\n", "s:1: expected TIME focus lost or TIME focus gained"},
        {"0 shot\n", "s:1: expected TIME shot FILE.png"},
        {"0 shot menu.jpg\n", "s:1: expected TIME shot FILE.png"},
        {"0 shot .png\n", "s:1: expected TIME shot FILE.png"},
        {"0 shot a.png b.png\n", "s:1: expected TIME shot FILE.png"},
        {"7\n", "s:1: expected TIME and an event"},
        {"0 post\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post A(1024,0)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post A2(37,2048,0)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post A2(37,308)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post A(1,2,3)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post C(2)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
        {"0 post A(26,x)\n", "s:1: expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Parsing must fail and also fill in the reason, which is compared in full.
        EXPECT_FALSE(InputScript::parse(c.text, "s", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // A file that cannot be opened is reported with its path and the system's reason, without a
    // line number.
    EXPECT_FALSE(InputScript::load("/nonexistent/script.txt", error));
    EXPECT_EQ(error, "/nonexistent/script.txt: cannot open the input script: No such file or directory");
}

// A script of exactly the size limit is read; one byte more is refused before it is read.
TEST(InputScript, LoadTakesAScriptUpToTheSizeLimitAndRefusesOneByteMore) {
    const std::string dir = testsupport::makeTempFolder("input-limit");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/script.txt";
    const std::string event = "40 focus lost\n";
    struct Case {
        std::size_t size;
        bool taken;
    } cases[] = {
        {InputScript::MAX_BYTES - 1, true},
        {InputScript::MAX_BYTES, true},
        {InputScript::MAX_BYTES + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Blank lines up to the size, the one event last, so a cut script would lose it.
        std::string text(c.size - event.size(), '\n');
        text += event;
        // Guards the padding arithmetic: the event takes 14 bytes, so a limit-sized script starts
        // with MAX_BYTES - 14 newlines.
        ASSERT_EQ(text.size(), c.size);
        testsupport::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        std::string error;
        const std::optional<InputScript> script = InputScript::load(path, error);
        if (c.taken) {
            ASSERT_TRUE(script) << error;
            ASSERT_EQ(script->events().size(), 1u);
            EXPECT_EQ(script->events()[0].kind, InputScript::Event::Kind::FocusLost);
            EXPECT_EQ(script->events()[0].time, 40);
        } else {
            EXPECT_FALSE(script);
            // The message names the limit and not the file's size.
            EXPECT_EQ(error, path + ": input script larger than " + std::to_string(InputScript::MAX_BYTES) +
                                 " bytes");
        }
    }
    testsupport::removeFolder(dir);
}

// Action words as content writes them, packed as the game unpacks them: id in bits 0-9, one signed
// parameter from bit 10, or two 11-bit ones from bits 10 and 21.
TEST(InputScript, PostsActionWords) {
    // A(5,3) is 5 + 3 * 1024 = 3077. For A(18,-1), 0xFFFFFC00 is -1 moved up ten bits, written
    // unsigned to avoid shifting a negative number; the whole word is -1006. The parameter 2047
    // fills bits 10 to 20 without touching the second one at bit 21. Spaces after the commas are
    // accepted, and a plain number is posted as it stands.
    struct Case {
        const char* word;
        int32_t packed;
    } cases[] = {
        {"A(28)", 28},
        {"A(26,0)", 26},
        {"A(5,3)", 5 | 3 << 10},
        {"A(18,-1)", static_cast<int32_t>(18u | 0xFFFFFC00u)},
        {"A2(37,308,0)", 37 | 308 << 10},
        {"A2(37, 308, 1)", 37 | 308 << 10 | 1 << 21},
        {"A2(36,2047,6)", 36 | 2047 << 10 | 6 << 21},
        {"6162", 6162},
    };
    for (const Case& c : cases) {
        std::string error;
        auto script = InputScript::parse(std::string("5 post ") + c.word + "\n", "s", error);
        ASSERT_TRUE(script) << c.word << ": " << error;
        Recorder rec;
        InputScriptPlayer player(*script, &rec);
        player.start(0);
        // Started at 0 and polled at 5, exactly when the event is due. The other arguments are the
        // orientation and the device screen size, which a post does not use.
        player.poll(5, 2, 320, 480);
        EXPECT_EQ(rec.log, std::vector<std::string>{"post " + std::to_string(c.packed)}) << c.word;
    }
}

TEST(InputScript, PlaysDueEventsWithFreshKeysPerTouch) {
    std::string error;
    auto script = InputScript::parse(
        "0 down 0 10 20\n"
        "40 up 0 10 20\n"
        "40 down 0 5 5\n"
        "40 key 50\n"
        "40 focus lost\n"
        "70 focus gained\n"
        "70 shot out/menu.png\n"
        "70 cancel 0 6 6\n",
        "s", error);
    ASSERT_TRUE(script) << error;
    Recorder rec;
    InputScriptPlayer player(*script, &rec);
    // True before the start, so the caller can learn in advance that this script, which takes a
    // shot, needs frames.
    EXPECT_TRUE(player.wantsFrames());
    // Shots go into the same log as the input, so the test also fixes their place among the other
    // events.
    player.setShotHandler([&rec](const std::string& path) { rec.log.push_back("shot " + path); });
    player.poll(1000, 2, 320, 480);  // not started: nothing
    EXPECT_TRUE(rec.log.empty());
    // Script times count from here: the event at 40 is due at 1040 and the one at 70 at 1070.
    player.start(1000);
    player.poll(1000, 2, 320, 480);
    // Only 33 ms have passed, so nothing new is due and the log keeps its one line.
    player.poll(1033, 2, 320, 480);
    EXPECT_EQ(rec.log.size(), 1u);
    // The events at 40 all come out in this poll, in the order of the script.
    player.poll(1066, 2, 320, 480);
    EXPECT_FALSE(player.isFinished());
    // The orientation is taken from the poll that delivers an event. With 0 here, the cancel at
    // (6, 6) stays (6, 6) instead of being turned as the earlier points were.
    player.poll(1099, 0, 320, 480);
    EXPECT_TRUE(player.isFinished());
    // Finger 0 goes down twice and gets key 1, then key 2, as a new touch is not the old one
    // resumed. Its point (5, 5) maps to (320 - 5, 5) = (315, 5).
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"touches 1:began@300,10", "touches 1:ended@300,10",
                                        "touches 2:began@315,5", "press 50", "release 50", "focus lost",
                                        "focus gained", "shot out/menu.png", "touches 2:cancelled@6,6"}));
}

TEST(InputScript, AnEventIsDueAtExactlyItsTimeAndStampedWithThePoll) {
    std::string error;
    auto script = InputScript::parse("33 down 0 1 1\n34 move 0 2 2\n66 up 0 2 2\n", "s", error);
    ASSERT_TRUE(script) << error;
    Recorder rec;
    InputScriptPlayer player(*script, &rec);
    player.start(1000);
    // 1032 is one short of the first event at 1033, which checks the lower edge. The move due at
    // 1034 waits for the poll at 1065, and the up at 1066 comes in its own poll.
    struct Poll {
        int64_t now;
        std::size_t sets;  // delivered so far
    } polls[] = {{1032, 0}, {1033, 1}, {1065, 2}, {1066, 3}};
    for (const Poll& p : polls) {
        player.poll(p.now, 0, 320, 480);
        ASSERT_EQ(rec.sets.size(), p.sets) << "at " << p.now;
        if (p.sets > 0) {
            // The time is the poll's, not the script's: the move due at 1034 carries 1065.
            EXPECT_EQ(rec.sets.back().at(0).time, p.now);
        }
    }
}

TEST(PictureFit, TheWindowShowsThePictureScaledWithItsAspectKept) {
    // The smaller of the two ratios sets the scale, and the space left over is split evenly. In
    // 1000x500 they are 2.08 and 1.5625, giving 750x500 at x = (1000 - 750) / 2 = 125. In
    // 1280x1024 the turned picture is 682.67 wide, cut to 682, which puts x at 299.
    struct Case {
        int pw, ph, ww, wh;
        PictureRect want;
    };
    const Case cases[] = {
        {480, 320, 480, 320, {0, 0, 480, 320}},       // the picture's own size
        {480, 320, 960, 640, {0, 0, 960, 640}},       // a whole scale
        {480, 320, 1000, 500, {125, 0, 750, 500}},    // wider: black left and right
        {480, 320, 600, 900, {0, 250, 600, 400}},     // taller: black above and below
        {320, 480, 1280, 1024, {299, 0, 682, 1024}},  // a turned picture
        {480, 320, 0, 300, {0, 0, 0, 0}},             // a window without a size shows nothing
    };
    for (const Case& c : cases) {
        const PictureRect r = fitPicture(c.pw, c.ph, c.ww, c.wh);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}),
                  (std::vector<int>{c.want.x, c.want.y, c.want.width, c.want.height}))
            << c.ww << "x" << c.wh;
    }

    // Window points back to the picture's pixels: the corners, a point in the middle, and the
    // borders, which are outside and clamp to the edge.
    const PictureRect shown = fitPicture(480, 320, 1000, 500);
    float x = 0, y = 0;
    EXPECT_TRUE(windowToPicture(shown, 480, 320, 125, 0, x, y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    // Ten picture pixels take 15.625 window pixels at this scale, so this point must come back as
    // (10, 20).
    EXPECT_TRUE(windowToPicture(shown, 480, 320, 125 + 10 * 1.5625f, 20 * 1.5625f, x, y));
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
    // Just inside the far corner: (874.9 - 125) / 1.5625 is 479.94, still the last column.
    EXPECT_TRUE(windowToPicture(shown, 480, 320, 874.9f, 499.9f, x, y));
    EXPECT_EQ(static_cast<int>(x), 479);
    EXPECT_EQ(static_cast<int>(y), 319);
    // Left of the picture, so the result is false, yet the point is still filled in: x is held at
    // 0 and y is 250 / 1.5625 = 160. Drags rely on this.
    EXPECT_FALSE(windowToPicture(shown, 480, 320, 50, 250, x, y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 160);
    EXPECT_FALSE(windowToPicture(shown, 480, 320, 990, 600, x, y));
    // The clamp must stay below the size, because 480 itself would be one column past the picture
    // once cut to an integer.
    EXPECT_LT(x, 480);
    EXPECT_LT(y, 320);
    EXPECT_EQ(static_cast<int>(x), 479);

    // The largest whole scale that fits both ways: 1280 / 480 allows 2 and 1024 / 320 allows 3, so
    // 2. The next window would allow 6 but is held to the limit of 4, and one too small for the
    // picture still gets 1.
    EXPECT_EQ(largestScaleThatFits(480, 320, 1280, 1024, 4), 2);
    EXPECT_EQ(largestScaleThatFits(480, 320, 3840, 2160, 4), 4);
    EXPECT_EQ(largestScaleThatFits(480, 320, 400, 300, 4), 1);
}

TEST(SdlInput, PressesOnTheBlackBorderAreNoTouchAndDragsKeepToThePicture) {
    ManualClock clock(1'700'000'000'000);
    Clock::setManual(&clock);
    Recorder rec;
    SdlInput input(&rec);
    // A 1000x500 window shows the upright 480x320 picture at 1.5625 from x = 125.
    SdlInput::Geometry g{1000, 500, 320, 480, 2};
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 60;  // the left border
    e.button.y = 250;
    input.handleEvent(e, g);
    // The same place, now released. As the press began no touch, the release has none to end and
    // must stay silent.
    e.type = SDL_MOUSEBUTTONUP;
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_FINGERDOWN;  // a finger on the right border
    e.tfinger.fingerId = 3;
    // 0.95 of 1000 is 950, right of the picture's edge at 125 + 750 = 875.
    e.tfinger.x = 0.95f;
    e.tfinger.y = 0.5f;
    input.handleEvent(e, g);
    e.type = SDL_FINGERUP;
    input.handleEvent(e, g);
    EXPECT_TRUE(rec.log.empty());

    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 141;  // upright (10.24, 20.48) -> view (299.52, 10.24)
    e.button.y = 32;
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_MOUSEMOTION;  // dragged off the picture's left edge: upright x 0
    // Window x 10 is on the border, but this touch began on the picture, so it goes on with the
    // clamped point: upright (0, 20.48), view (299.52, 0).
    e.motion.x = 10;
    e.motion.y = 32;
    input.handleEvent(e, g);
    e = {};
    e.type = SDL_FINGERDOWN;  // a finger in the middle: upright (240, 160) -> view (160, 240)
    e.tfinger.fingerId = 4;
    // The border is taken off first: (500 - 125) / 1.5625 = 240.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    input.handleEvent(e, g);
    // The first accepted touch has key 1, so the two refused presses used up no keys.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"touches 1:began@299,10", "touches 1:moved@299,0",
                                                 "touches 2:began@160,240"}));
    // Puts the real clock back before the manual one leaves scope.
    Clock::setManual(nullptr);
}
