// The game canvas: start-up size and orientation, the frame's order and guards, key masks through
// the key map, softkeys, touch rotation and the multitap cache, cheats and the built-in actions,
// and the sound facade.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ClassRegistrations.h"
#include "core/app/GCanvas.h"
#include "core/app/IGXCanvas.h"
#include "core/canvas/midp20/CanvasMIDP20GameTouchscreen.h"
#include "core/graphics/IGXGraphics.h"
#include "core/resources/RM.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Screen.h"
#include "sound/IGXSound.h"
#include "sound/avaudio/Sound.h"

namespace {

using core::GCanvas;

// Bools convert to int on the way in, so the flag in "mute 8 1" or "setMute 0" is written as 1 or
// 0.
std::string s(int a) { return std::to_string(a); }

// Word i (from 0) of a line of words.
std::string word(const std::string& line, int i) {
    // The line must hold more than i words: where no space is left, find gives npos, and npos + 1
    // wraps to 0, so the search would start again at the first word. For "multitap 1 4 3,3 101"
    // and i = 3, pos goes 9, 11, 13 and the result is "3,3". For the last word the length is huge
    // and substr cuts it at the end of the line.
    std::size_t pos = 0;
    for (int k = 0; k < i; ++k) pos = line.find(' ', pos) + 1;
    return line.substr(pos, line.find(' ', pos) - pos);
}

// Writes sound calls into a log it does not own. The log belongs to the canvas under test, so
// sound calls and canvas hooks land in one list and their relative order can be compared. The
// queries answer with fixed values and leave no entry, as do updateData and setVolume, so a test
// cannot tell from the log whether those were called.
struct FakeSound : sound::IGXSound {
    std::vector<std::string>* log;
    explicit FakeSound(std::vector<std::string>* l) : log(l) {}
    void add(const std::string& what) { log->push_back("sound " + what); }
    void initialize(int32_t t) override { add("initialize " + s(t)); }
    void reinitialize(int32_t a, int32_t b) override { add("reinitialize " + s(a) + " " + s(b)); }
    void shutDown() override { add("shutDown"); }
    void play(int32_t id) override { add("play " + s(id)); }
    void play(int32_t id, int32_t ms) override { add("play " + s(id) + " at " + s(ms)); }
    int32_t getPlayTime(int32_t) override { return 0; }
    int64_t getStartTime(int32_t) override { return 0; }
    void updateData(int32_t) override {}
    void forcePlay(int32_t id) override { add("forcePlay " + s(id)); }
    void mute(int32_t id, bool m) override { add("mute " + s(id) + " " + s(m)); }
    void stop() override { add("stop"); }
    void stop(int32_t id) override { add("stop " + s(id)); }
    void pause() override { add("pause"); }
    void pause(int32_t id) override { add("pause " + s(id)); }
    void setMute(bool m) override { add("setMute " + s(m)); }
    void playSolo(int32_t id) override { add("playSolo " + s(id)); }
    void externalPause() override { add("externalPause"); }
    void tick() override { add("tick"); }
    void setVolume(int32_t, int32_t) override {}
    bool isPlaying(int32_t) override { return false; }
};

// A game object that records what the canvas asks of its hooks.
class TestCanvas : public GCanvas {
  public:
    // Shared with the fake sound, which appends entries starting with "sound ". Tests clear it
    // before the part they want to compare.
    std::vector<std::string> log;
    std::vector<std::string> actions;  // words that reached the chain's end
    std::vector<std::string> queued;   // queueMultitapEvent calls: key type x,y time rotate
    bool throwInTick = false;
    bool throwInDraw = false;
    bool throwInHook = false;

    // Replaces the sound that the base class made in its constructor. The fake keeps the address
    // of this object's log, so it must not be used once the canvas is gone.
    void useFakeSound() { mSound = std::make_shared<FakeSound>(&log); }
    // Tests drive frames by calling internalTick themselves, so the flag that a running loop would
    // hold is set by hand. Without it a frame stops after the sound tick and the key step.
    void setRunning(bool on) { mRunning.store(on); }
    // Puts the tick counter at a chosen value, so the softkey debounce can be tested without
    // running frames.
    void setTicks(int32_t t) { mTicks.store(t); }
    int32_t keysDown() const { return mKeysDown; }
    int32_t keysReleased() const { return mKeysReleased; }
    int32_t softkeys() const { return mSoftkeys; }
    // Gives null if the platform canvas is of another type, which is why the start-up test asserts
    // on the result before using it.
    std::shared_ptr<core::canvas::midp20::CanvasMIDP20GameTouchscreen> platformCanvas() {
        return std::dynamic_pointer_cast<core::canvas::midp20::CanvasMIDP20GameTouchscreen>(mPlatformCanvas);
    }

    void initialize() override { log.push_back("initialize"); }
    void screenSizeChanged(int32_t w, int32_t h) override {
        // The resource manager's static size is logged next to the arguments, which proves that it
        // was already updated when this hook ran.
        log.push_back("size " + s(w) + "x" + s(h) + " rm " + s(core::RM::sScreenWidth) + "x" +
                      s(core::RM::sScreenHeight));
    }
    void updateInput() override {
        // Logged before the base class steps the keys. A test that calls updateInput directly also
        // adds a "keys" entry, not just the frame.
        log.push_back("keys");
        GCanvas::updateInput();
    }
    bool handleMultitapEvent(int32_t id, int32_t type, int32_t x, int32_t y, int64_t time) override {
        log.push_back("multitap " + s(id) + " " + s(type) + " " + s(x) + "," + s(y) + " " +
                      std::to_string(time));
        // The entry is written before the throw, here and in draw and tick, so a failing hook
        // still shows up as having been reached.
        if (throwInHook) throw core::Exception("hook fails");
        return true;
    }
    void draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) override {
        // A target without device graphics gives a different text, so the frame order test also
        // fails if drawing starts before the target has been given its graphics.
        log.push_back(g && g->getGraphics() ? "draw" : "draw without graphics");
        if (throwInDraw) throw core::Exception("draw fails");
    }
    void tick() override {
        log.push_back("tick");
        if (throwInTick) throw core::Exception("tick fails");
    }
    void onFlush() override { log.push_back("onFlush"); }
    void queueMultitapEvent(int32_t key, int32_t type, int32_t x, int32_t y, int64_t time,
                            bool rotate) override {
        // Records the request as it arrives and then passes it on, so the real cache still fills.
        // The simulated finger tests read this list instead of waiting for a dispatch.
        queued.push_back(s(key) + " " + s(type) + " " + s(x) + "," + s(y) + " " + std::to_string(time) +
                         (rotate ? " rotated" : " unrotated"));
        GCanvas::queueMultitapEvent(key, type, x, y, time, rotate);
    }
    // Puts the simulated-finger key into the held state or clears all keys. A press becomes
    // visible in the key state at the next updateInput, so the step is run here at once; otherwise
    // the following pointer event would still see the key as up.
    void holdSimTapKey(bool on) {
        if (on) {
            simulateVKeyPressTouch(KEY_SIM_TAPS);
            updateInput();
        } else {
            resetKeys();
        }
    }
    void executeAction(int32_t word) override {
        // The low 10 bits are the action id and the rest is its parameter. Ids 3 to 8, which
        // include the cheat switches and key masks, are left out of the list, so it shows the
        // other words, including an empty one as "0:0". The signed shift brings a negative
        // parameter back unchanged. Nested actions that the base class runs through this virtual
        // method are recorded too.
        int32_t id = word & 1023;
        if (id < 3 || id > 8) actions.push_back(s(id) + ":" + s(word >> 10));
        GCanvas::executeAction(word);
    }
};

// Packs an action or condition word: action(40, 1) is 40 + 1024 = 1064. The id must stay below
// 1024 or it spills into the parameter, which has 22 bits. The shift is done unsigned so that a
// parameter of -1 loses its top bits without signed overflow.
int32_t action(int32_t id, int32_t p) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) | (static_cast<uint32_t>(p) << 10));
}

class GCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the canvas is made, because its constructor creates the sound
        // implementation by class name.
        app::registerClasses();
        core::RM::reset();
        // An upright device of 320x480. The sizes and rotated touches in the tests below are
        // worked out from these two numbers.
        platform::Screen::setSize(320, 480);
        // The platform clock keeps a pointer to this fixture's member, so TearDown has to take it
        // back before the fixture is destroyed.
        platform::Clock::setManual(&clock);
        canvas = std::make_shared<TestCanvas>();
        canvas->useFakeSound();
    }
    void TearDown() override {
        // The display outlives a test and still refers to this canvas's platform canvas after
        // init. Clearing it keeps one test's canvas from being the current one in the next.
        platform::Display::getDisplay(nullptr)->setCurrent(nullptr);
        platform::Clock::setManual(nullptr);
        core::RM::reset();
    }
    // Brings the canvas to the state most tests begin from: orientation 2, a 480x320 screen and
    // frames enabled. The size and initialize entries from init are dropped so that a test sees
    // just its own.
    void start() {
        canvas->init();
        canvas->setRunning(true);
        canvas->log.clear();
    }
    // Installs a key table with three cells per row: key code, key bits, orientation mask. The row
    // count is a whole-number division, so cells must come in multiples of three or the last
    // partial row is not counted.
    void keyMap(const std::vector<int32_t>& cells) {
        core::RM::setResource(core::newArray<int32_t>(cells), GCanvas::KEY_MAP_TABLE, 4, 3,
                              static_cast<int32_t>(cells.size() / 3));
    }
    // Picks the dispatched touches out of the mixed log. Searching backwards from position 0 can
    // match just at the start of the line, which makes this a prefix test.
    std::vector<std::string> multitaps() {
        std::vector<std::string> out;
        for (const std::string& l : canvas->log)
            if (l.rfind("multitap", 0) == 0) out.push_back(l);
        return out;
    }

    // The start time needs more than 32 bits, so a time cut to an int would show up in the
    // compared strings. It is declared before the canvas and is therefore destroyed after it.
    platform::ManualClock clock{1'700'000'000'000};
    std::shared_ptr<TestCanvas> canvas;
};

}  // namespace

TEST_F(GCanvasTest, InitTurnsThePortraitDeviceIntoALandscapeScreenBeforeInitialize) {
    canvas->init();
    EXPECT_EQ(canvas->getScreenWidth(), 480);
    EXPECT_EQ(canvas->getScreenHeight(), 320);
    EXPECT_EQ(canvas->getPhysicalScreenOrientation(), 2);
    EXPECT_EQ(canvas->getLogicalScreenOrientation(), 2);
    EXPECT_TRUE(canvas->isLandscape());
    // One size change, the resource manager told first, then initialize.
    EXPECT_EQ(canvas->log, (std::vector<std::string>{"size 480x320 rm 480x320", "initialize"}));
    auto platformCanvas = canvas->platformCanvas();
    ASSERT_TRUE(platformCanvas);
    EXPECT_TRUE(platformCanvas->isFullScreenMode());
    EXPECT_EQ(GCanvas::getCanvas(), nullptr);  // not the singleton
    EXPECT_EQ(platform::Display::getDisplay(nullptr)->getCurrent(), platformCanvas);
}

TEST_F(GCanvasTest, OrientationsAndSizeReports) {
    start();
    // The hook follows a change of size, not of orientation. From 480x320, orientation 3 gives
    // 320x480 and 4 gives 480x320, each with one call; 1 keeps 480x320 and stays silent; 0 swaps
    // again. Numbers outside 0 to 4 leave both size and orientation alone.
    struct Step {
        int32_t orientation;
        int32_t width, height;
        bool hook;
    } steps[] = {{3, 320, 480, true},   {4, 480, 320, true},  {1, 480, 320, false}, {0, 320, 480, true},
                 {-1, 320, 480, false}, {5, 320, 480, false}, {40, 320, 480, false}};
    // Carries the last accepted orientation from step to step, since a refused number must leave
    // the earlier one in place.
    int32_t expectOrientation = 2;
    for (const Step& st : steps) {
        canvas->log.clear();
        canvas->setScreenOrientation(st.orientation);
        if (st.orientation >= 0 && st.orientation <= 4) expectOrientation = st.orientation;
        SCOPED_TRACE("orientation " + s(st.orientation));
        EXPECT_EQ(canvas->getPhysicalScreenOrientation(), expectOrientation);
        EXPECT_EQ(canvas->getLogicalScreenOrientation(), expectOrientation);
        EXPECT_EQ(canvas->getScreenWidth(), st.width);
        EXPECT_EQ(canvas->getScreenHeight(), st.height);
        EXPECT_EQ(canvas->log.size(), st.hook ? 1u : 0u);
    }
    EXPECT_FALSE(canvas->isLandscape());

    // Two reports before a frame: only the second applies; a width of 0 never does.
    canvas->setScreenOrientation(2);
    canvas->log.clear();
    canvas->sizeChanged(300, 400);
    canvas->sizeChanged(200, 100);
    canvas->internalTick();
    // Reports are in device terms and orientation 2 swaps them, so 200x100 becomes 100x200. Had
    // the first report been applied instead, the screen would be 400x300.
    EXPECT_EQ(canvas->getScreenWidth(), 100);
    EXPECT_EQ(canvas->getScreenHeight(), 200);
    // If this report were applied, the swap would give a height of 0, so a height still at 200
    // shows that it was ignored.
    canvas->sizeChanged(0, 900);
    canvas->internalTick();
    EXPECT_EQ(canvas->getScreenHeight(), 200);
}

TEST_F(GCanvasTest, TouchesAreRotatedByThePhysicalOrientation) {
    start();
    // The device point is 10,20. Orientation 2 gives x = 20 and y = 320 - 10 = 310; 4 gives 480 -
    // 20 = 460 and 10; 3 turns both axes, 320 - 10 and 480 - 20. Orientations 0 and 1 pass the
    // point through.
    struct Case {
        int32_t orientation;
        int32_t x, y;
        std::string expect;
    } cases[] = {{2, 10, 20, "20,310"},
                 {4, 10, 20, "460,10"},
                 {3, 10, 20, "310,460"},
                 {0, 10, 20, "10,20"},
                 {1, 10, 20, "10,20"}};
    int32_t key = 100;
    for (const Case& c : cases) {
        canvas->setScreenOrientation(c.orientation);
        canvas->log.clear();
        // Each case uses a new key and lifts it again, so no finger stays live and takes up cache
        // room in the next case.
        canvas->multiTapEvent(++key, GCanvas::MULTITAP_DOWN, c.x, c.y, 5);
        canvas->multiTapEvent(key, GCanvas::MULTITAP_UP, c.x, c.y, 6);
        canvas->processCachedEvents();
        ASSERT_EQ(multitaps().size(), 2u);
        EXPECT_EQ(word(multitaps()[0], 3), c.expect) << "orientation " << c.orientation;
    }
}

TEST_F(GCanvasTest, TouchIdsAreStableAndTimesRoundTrip) {
    start();
    canvas->setScreenOrientation(0);
    canvas->log.clear();
    // As a signed 32-bit number the low half is negative. If the time is split in two and joined
    // again with sign extension, the high half is destroyed, and the compared times would differ.
    const int64_t late = (int64_t{0x18B} << 32) | 0x80000001u;  // bit 31 of the low half set
    canvas->multiTapEvent(0x1234, GCanvas::MULTITAP_DOWN, 1, 1, late);
    canvas->multiTapEvent(0x5678, GCanvas::MULTITAP_DOWN, 2, 2, late + 1);
    canvas->multiTapEvent(0x1234, GCanvas::MULTITAP_MOVED, 3, 3, late + 2);
    canvas->multiTapEvent(0x5678, GCanvas::MULTITAP_STATIONARY, 2, 2, late + 2);
    canvas->multiTapEvent(0x1234, GCanvas::MULTITAP_UP, 3, 3, late + 3);
    canvas->multiTapEvent(0x9999, GCanvas::MULTITAP_MOVED, 4, 4, late + 3);  // never went down: no id
    canvas->multiTapEvent(0x4321, GCanvas::MULTITAP_DOWN, 5, 5, late + 4);
    canvas->multiTapEvent(0x5678, GCanvas::MULTITAP_CANCELLED, 2, 2, late + 5);
    canvas->internalTick();
    auto t = [&](int d) { return std::to_string(late + d); };
    // The words are id, type, position and time; the types here are 1 down, 2 stationary, 3 moved,
    // 4 up and 5 cancelled. The platform keys become small ids in the order the fingers go down.
    // 0x4321 gets 3 although finger 1 is already up, so an id is not reused at once.
    EXPECT_EQ(multitaps(), (std::vector<std::string>{"multitap 1 1 1,1 " + t(0), "multitap 2 1 2,2 " + t(1),
                                                     "multitap 1 3 3,3 " + t(2), "multitap 2 2 2,2 " + t(2),
                                                     "multitap 1 4 3,3 " + t(3), "multitap 3 1 5,5 " + t(4),
                                                     "multitap 2 5 2,2 " + t(5)}));
    // Dispatched before the frame's drawing and logic, and only once.
    EXPECT_EQ(canvas->log.back(), "onFlush");
    canvas->log.clear();
    canvas->internalTick();
    EXPECT_TRUE(multitaps().empty());
}

TEST_F(GCanvasTest, AFullCacheKeepsEveryUpAndCancel) {
    start();
    canvas->setScreenOrientation(0);
    canvas->log.clear();
    // Three fingers down, then far more moves than the cache holds, then their ends.
    for (int32_t k = 1; k <= 3; ++k) canvas->multiTapEvent(k, GCanvas::MULTITAP_DOWN, k, 0, 0);
    for (int32_t i = 0; i < 100; ++i) canvas->multiTapEvent(1 + i % 3, GCanvas::MULTITAP_MOVED, i, i, i);
    canvas->multiTapEvent(4, GCanvas::MULTITAP_DOWN, 9, 9, 200);  // no room left: this finger is dropped
    // This up belongs to a finger whose down was refused, so it must be dropped as well; the game
    // would otherwise see an end without a beginning.
    canvas->multiTapEvent(4, GCanvas::MULTITAP_UP, 9, 9, 201);
    canvas->multiTapEvent(1, GCanvas::MULTITAP_UP, 7, 7, 202);
    canvas->multiTapEvent(2, GCanvas::MULTITAP_CANCELLED, 8, 8, 203);
    canvas->multiTapEvent(3, GCanvas::MULTITAP_UP, 9, 9, 204);
    canvas->processCachedEvents();
    std::vector<std::string> events = multitaps();
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events[0], "multitap 1 1 1,0 0");
    // Once full, a move replaces its finger's last queued move: the last position survives.
    EXPECT_EQ(events[26], "multitap 3 3 98,98 98");
    EXPECT_EQ(events[27], "multitap 1 3 99,99 99");
    EXPECT_EQ(events[28], "multitap 2 3 97,97 97");
    EXPECT_EQ(
        std::vector<std::string>(events.end() - 3, events.end()),
        (std::vector<std::string>{"multitap 1 4 7,7 202", "multitap 2 5 8,8 203", "multitap 3 4 9,9 204"}));
    for (const std::string& e : events) EXPECT_EQ(e.find("multitap 0 "), std::string::npos);

    // Without live fingers the whole cache takes downs: the 33rd event of a frame is dropped.
    canvas->log.clear();
    // Sixteen downs with their sixteen reserved ups fill the 32 slots exactly, so the down of key
    // 99 finds no room.
    for (int32_t k = 10; k < 26; ++k) canvas->multiTapEvent(k, GCanvas::MULTITAP_DOWN, k, 0, 0);
    canvas->multiTapEvent(99, GCanvas::MULTITAP_DOWN, 0, 0, 0);
    for (int32_t k = 10; k < 26; ++k) canvas->multiTapEvent(k, GCanvas::MULTITAP_UP, k, 0, 1);
    canvas->processCachedEvents();
    events = multitaps();
    ASSERT_EQ(events.size(), 32u);
    // Ids go on counting from the three fingers above: key 10 gets 4 and key 25 gets 19. The
    // refused fingers used up no id.
    EXPECT_EQ(events[31], "multitap 19 4 25,0 1");
}

TEST_F(GCanvasTest, ADownIsRefusedUnlessItsUpWouldFitBesideEveryReservedUp) {
    start();
    canvas->setScreenOrientation(0);
    // Finger A down and some moves, then finger B down, then both ends. Each live finger holds a
    // slot for its end, so B's down needs two free slots: its own and its up's.
    struct Case {
        // With 28 moves, A's down, the moves and A's reserved up take 30 slots, and B's two make
        // 32. With 29 moves B would need a 33rd slot. With 30 moves the cache is already full,
        // counting A's reserved slot.
        int32_t moves;
        bool secondAccepted;
    } cases[] = {{28, true}, {29, false}, {30, false}};
    int32_t key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("moves " + s(c.moves));
        canvas->log.clear();
        // Keys are new in each case and a is taken before b, so when both downs are accepted B's
        // id is one above A's.
        const int32_t a = ++key, b = ++key;
        canvas->multiTapEvent(a, GCanvas::MULTITAP_DOWN, 1, 1, 0);
        for (int32_t i = 0; i < c.moves; ++i) canvas->multiTapEvent(a, GCanvas::MULTITAP_MOVED, i, i, i);
        canvas->multiTapEvent(b, GCanvas::MULTITAP_DOWN, 2, 2, 100);
        canvas->multiTapEvent(a, GCanvas::MULTITAP_UP, 3, 3, 101);
        canvas->multiTapEvent(b, GCanvas::MULTITAP_UP, 4, 4, 102);
        canvas->processCachedEvents();
        std::vector<std::string> events = multitaps();
        // A's down and the moves are always there. An accepted B adds its down and both ends, 1 +
        // 28 + 3 = 32; a refused B leaves just A's end, as in 1 + 29 + 1 = 31.
        EXPECT_EQ(events.size(), static_cast<std::size_t>(1 + c.moves + (c.secondAccepted ? 3 : 1)));
        // Every finger the game saw go down also comes up.
        std::vector<std::string> open;
        for (const std::string& e : events) {
            const std::string id = word(e, 1), type = word(e, 2);
            if (type == "1") open.push_back(id);
            if (type == "4" || type == "5") std::erase(open, id);
        }
        EXPECT_TRUE(open.empty()) << "no up for finger " << (open.empty() ? "" : open[0]);
        const std::string idA = word(events[0], 1), idB = s(std::stoi(idA) + 1);
        std::vector<std::string> want = {"multitap " + idA + " 4 3,3 101"};
        if (c.secondAccepted)
            want = {"multitap " + idB + " 1 2,2 100", "multitap " + idA + " 4 3,3 101",
                    "multitap " + idB + " 4 4,4 102"};
        EXPECT_EQ(
            std::vector<std::string>(events.end() - static_cast<std::ptrdiff_t>(want.size()), events.end()),
            want);
    }
}

TEST_F(GCanvasTest, SimulatedFingersArePlacedDraggedAndLiftedByOnePointer) {
    start();
    const int64_t t0 = clock.now();
    struct Step {
        // Whether the simulation key is held decides what a press means: with it, the press grabs
        // a nearby finger or places a new one; without it, the press lifts a finger that is close
        // enough.
        bool held;
        int32_t type, x, y;
        std::string queued;  // key type x,y (at the step's time, unrotated); empty: nothing queued
    } steps[] = {
        {true, GCanvas::TOUCH_PRESS, 100, 100, "0 1 100,100"},  // three new fingers
        {true, GCanvas::TOUCH_RELEASE, 100, 100, ""},
        {true, GCanvas::TOUCH_PRESS, 200, 100, "1 1 200,100"},
        {true, GCanvas::TOUCH_RELEASE, 200, 100, ""},
        {true, GCanvas::TOUCH_PRESS, 300, 100, "2 1 300,100"},
        {true, GCanvas::TOUCH_RELEASE, 300, 100, ""},
        {true, GCanvas::TOUCH_PRESS, 205, 103, ""},            // grabs the second, 5,3 off its point
        {true, GCanvas::TOUCH_DRAG, 255, 153, "1 3 250,150"},  // the finger keeps that offset
        {true, GCanvas::TOUCH_DRAG, 155, 53, "1 3 150,50"},
        {true, GCanvas::TOUCH_RELEASE, 155, 53, ""},
        {true, GCanvas::TOUCH_DRAG, 400, 300, ""},  // nothing grabbed
        {false, GCanvas::TOUCH_DRAG, 100, 100, ""},
        {false, GCanvas::TOUCH_RELEASE, 100, 100, ""},
        {false, GCanvas::TOUCH_PRESS, 110, 100, ""},           // 10 px off the first: misses it
        {false, GCanvas::TOUCH_PRESS, 109, 91, "0 4 109,91"},  // lifts the first, at the pointer
        {false, GCanvas::TOUCH_PRESS, 100, 100, ""},           // gone
        {false, GCanvas::TOUCH_PRESS, 40, 40, ""},             // no finger there
        {true, GCanvas::TOUCH_PRESS, 10, 10, "2 1 10,10"},     // the counter went back by one
    };
    int i = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE("step " + s(i));
        // The clock moves on by one per step, so the time in the queued text proves that the event
        // was stamped during this step.
        clock.set(t0 + i++);
        canvas->holdSimTapKey(st.held);
        // Cleared after the key change, so that just the pointer event's own output is compared.
        canvas->queued.clear();
        canvas->convertTouchEventToMultiTap(st.type, st.x, st.y);
        std::vector<std::string> want;
        if (!st.queued.empty()) want.push_back(st.queued + " " + std::to_string(clock.now()) + " unrotated");
        EXPECT_EQ(canvas->queued, want);
    }
}

TEST_F(GCanvasTest, ASimulatedFingerIsPickedWithinTenPixelsOnBothAxes) {
    start();
    canvas->holdSimTapKey(true);
    // The two points are 30 apart, so the second press is too far away to grab the first finger
    // and places a new one. The release in between ends the first grab.
    for (int32_t x : {100, 130}) {
        canvas->convertTouchEventToMultiTap(GCanvas::TOUCH_PRESS, x, 100);
        canvas->convertTouchEventToMultiTap(GCanvas::TOUCH_RELEASE, x, 100);
    }
    // The distance must be below 10 on each axis separately: 109,91 is 9 off both ways and hits,
    // while 109,110 fails on y alone. 121 is 9 from the finger at 130, and 120 is 10 from it. The
    // last point is so far out that a plain 32-bit subtraction would overflow, and it must still
    // find nothing.
    struct Case {
        int32_t x, y;
        int32_t key;  // -1: none
    } cases[] = {{109, 100, 0}, {91, 109, 0},   {109, 91, 0},          {110, 100, -1},
                 {90, 100, -1}, {100, 110, -1}, {100, 90, -1},         {109, 110, -1},
                 {121, 100, 1}, {120, 100, -1}, {-2147483647, 100, -1}};
    for (const Case& c : cases) {
        auto tap = canvas->pickSimTap(c.x, c.y);
        EXPECT_EQ(tap ? tap->key : -1, c.key) << c.x << "," << c.y;
    }
    // Where two fingers are both close enough, the first placed wins.
    canvas->convertTouchEventToMultiTap(GCanvas::TOUCH_PRESS, 130, 100);
    canvas->convertTouchEventToMultiTap(GCanvas::TOUCH_DRAG, 106, 100);
    canvas->convertTouchEventToMultiTap(GCanvas::TOUCH_RELEASE, 106, 100);
    ASSERT_TRUE(canvas->pickSimTap(103, 100));
    EXPECT_EQ(canvas->pickSimTap(103, 100)->key, 0);
    EXPECT_EQ(canvas->pickSimTap(115, 100)->key, 1);
}

TEST_F(GCanvasTest, AThrowingHookLosesOnlyItsEvent) {
    start();
    canvas->throwInHook = true;
    canvas->multiTapEvent(1, GCanvas::MULTITAP_DOWN, 1, 1, 0);
    canvas->multiTapEvent(1, GCanvas::MULTITAP_UP, 1, 1, 0);
    canvas->internalTick();
    // The down's exception neither leaves the frame nor stops the up behind it from being
    // delivered. The next frame finds the cache empty, so a failed event is not tried again.
    EXPECT_EQ(multitaps().size(), 2u);
    canvas->log.clear();
    canvas->internalTick();
    EXPECT_TRUE(multitaps().empty());
}

TEST_F(GCanvasTest, FrameRunsItsStepsInOrderAndSurvivesFailingTickAndDraw) {
    start();
    auto platformCanvas = canvas->platformCanvas();
    canvas->sizeChanged(320, 480);  // same size: no hook
    canvas->sizeChanged(360, 640);
    canvas->multiTapEvent(7, GCanvas::MULTITAP_DOWN, 10, 20, 3);
    canvas->internalTick();
    // The new size takes effect before the touches are delivered, yet the touch at 10,20 arrives
    // as 20,310, which is 320 - 10. It was turned with the screen height at the moment it came in;
    // with the new height of 360 it would be 350.
    EXPECT_EQ(canvas->log, (std::vector<std::string>{"sound tick", "keys", "size 640x360 rm 640x360",
                                                     "multitap 1 1 20,310 3", "draw", "tick", "onFlush"}));
    EXPECT_EQ(platformCanvas->getFlushCount(), 1);

    canvas->throwInTick = true;
    canvas->throwInDraw = true;
    // Three frames in a row show that a failure has no lasting effect: tick still runs after a
    // failed draw, and each frame is flushed, which takes the count from 1 to 4.
    for (int i = 0; i < 3; ++i) {
        canvas->log.clear();
        canvas->internalTick();
        EXPECT_EQ(canvas->log, (std::vector<std::string>{"sound tick", "keys", "draw", "tick", "onFlush"}));
    }
    EXPECT_EQ(platformCanvas->getFlushCount(), 4);

    // While the loop is not running only the input steps run.
    canvas->setRunning(false);
    canvas->log.clear();
    canvas->internalTick();
    EXPECT_EQ(canvas->log, (std::vector<std::string>{"sound tick", "keys"}));
}

TEST_F(GCanvasTest, TargetGraphicsAndBackBuffer) {
    start();
    std::shared_ptr<core::graphics::IGXGraphics> first = canvas->getTargetGraphics();
    ASSERT_TRUE(first);
    canvas->internalTick();
    auto device = first->getGraphics();
    EXPECT_TRUE(device);  // fetched and given to the target in the first frame
    canvas->internalTick();
    EXPECT_EQ(first->getGraphics(), device);  // and not fetched again
    // The setter hands back the target it replaces, so a caller can put it back later. Null is
    // accepted as a target.
    EXPECT_EQ(canvas->setTargetGraphics(nullptr), first);
    EXPECT_EQ(canvas->getTargetGraphics(), nullptr);
    canvas->createBackbuffer(10, 10);
    EXPECT_EQ(canvas->getBackBuffer(), nullptr);
}

TEST_F(GCanvasTest, KeyMapRowsFollowTheLogicalOrientation) {
    // The third cell is a mask with one bit per orientation number. 0x1C has bits 2, 3 and 4, so
    // it covers orientation 2; 0x01 covers 0; 0x1D covers 0, 2, 3 and 4.
    keyMap({
        -1, 0x2, 0x1D,         // up, every orientation
        50, 0x100, 0x01,       // '2' upright only
        50, 0x400, 0x1C,       // '2' in landscape
        51, 0, 0x1D,           // a row without bits ends the lookup
        0xDDDDDDD, 0x2, 0x1D,  // game action up
        0xEEEEEEE, 0x20, 0x1D  // game action fire
    });
    start();
    // '5' has no row of its own and gets its bits through the game action row for fire. '8' has
    // neither a row nor a matching game action row, so it gives 0, as do the unknown codes.
    struct Case {
        int32_t orientation, code, bits;
    } cases[] = {{2, -1, 0x2},   {2, '2', 0x400}, {0, '2', 0x100}, {2, 51, 0},
                 {2, '5', 0x20}, {2, '8', 0},     {2, 1234, 0},    {2, 0, 0}};
    for (const Case& c : cases) {
        canvas->setScreenOrientation(c.orientation);
        EXPECT_EQ(canvas->getVKey(c.code), c.bits) << "code " << c.code << " orientation " << c.orientation;
    }

    // Pressed and released between two frames: pressed during exactly the next frame.
    canvas->setScreenOrientation(2);
    canvas->keyPressed(-1);
    canvas->keyReleased(-1);
    canvas->updateInput();
    EXPECT_TRUE(canvas->isUP());
    canvas->updateInput();
    EXPECT_FALSE(canvas->isUP());
    canvas->keyPressed(1234);  // no row, no game action: nothing
    EXPECT_EQ(canvas->keysDown(), 0);
    // Held keys stay until their release is stepped; a consumed key stays out.
    canvas->keyPressed('5');
    canvas->keyPressed('2');
    canvas->updateInput();
    // The test passes when the mask covers all held keys: 0x420 is '2' in landscape (0x400) plus
    // fire (0x20). With 0x400 alone, the held fire key makes it fail.
    EXPECT_TRUE(canvas->isSingleKeyPressed(0x420));
    EXPECT_FALSE(canvas->isSingleKeyPressed(0x400));
    // Consuming removes the key from the current state although it is physically still down. The
    // further steps below check that the held key does not come back by itself.
    EXPECT_TRUE(canvas->consumeFIRE());
    EXPECT_FALSE(canvas->isFIRE());
    EXPECT_TRUE(canvas->isLEFT());
    canvas->updateInput();
    canvas->updateInput();
    EXPECT_FALSE(canvas->isFIRE());
    EXPECT_TRUE(canvas->isLEFT());
    EXPECT_FALSE(canvas->consumeUP());
    // Takes out the last held key, so anyKey is false afterwards even though neither '5' nor '2'
    // was released.
    EXPECT_TRUE(canvas->consumeKey(0x400));
    canvas->updateInput();
    EXPECT_FALSE(canvas->anyKey());

    // Actions 7 and 8 set the masks like a press and a release.
    canvas->executeAction(action(GCanvas::ACTION_KEYS_DOWN, 0x1000));
    canvas->updateInput();
    EXPECT_TRUE(canvas->isRIGHT());
    canvas->executeAction(action(GCanvas::ACTION_KEYS_RELEASED, 0x1000));
    canvas->updateInput();
    // The key is checked after a second step, because a release need not be visible in the first
    // one: a key pressed and released between frames still counts as pressed for one frame.
    canvas->updateInput();
    EXPECT_FALSE(canvas->isRIGHT());
}

TEST_F(GCanvasTest, KeysWithoutTheTableMapToNothing) {
    start();
    canvas->keyPressed(-1);
    EXPECT_EQ(canvas->keysDown(), 0);
    // SetUp has emptied the resource manager, so the lookup finds no table and must answer 0
    // rather than fail, also for a key that would otherwise go through a game action.
    EXPECT_EQ(canvas->getVKey('5'), 0);
}

TEST_F(GCanvasTest, SoftkeysAreDebouncedOverFourTicks) {
    start();
    canvas->setTicks(10);
    canvas->keyPressed(-6);
    EXPECT_EQ(canvas->softkeys(), GCanvas::KEY_SOFT_LEFT);
    EXPECT_EQ(canvas->keysDown(), 0);  // softkeys never become key bits
    EXPECT_EQ(canvas->consumeSoftkeys(), GCanvas::KEY_SOFT_LEFT);
    canvas->setTicks(12);
    canvas->keyPressed(-6);
    // The debounce is shared: two ticks after the left softkey was accepted, the right one is
    // refused too.
    canvas->keyPressed(-7);
    EXPECT_EQ(canvas->softkeys(), 0);
    canvas->setTicks(14);
    // Tick 14 is four after the accepted press at 10, so this one counts. The refused presses at
    // 12 did not restart the wait, or just two ticks would have passed.
    canvas->keyPressed(-7);
    EXPECT_EQ(canvas->softkeys(), GCanvas::KEY_SOFT_RIGHT);
    // Asking for the wrong softkey gives false and leaves the pending one in place for the next
    // line.
    EXPECT_FALSE(canvas->consumeSoftkey(GCanvas::KEY_SOFT_LEFT));
    EXPECT_TRUE(canvas->consumeSoftkey(GCanvas::KEY_SOFT_RIGHT));
    canvas->softkeyPressed(GCanvas::KEY_SOFT_LEFT);  // no debounce
    EXPECT_TRUE(canvas->consumeAnyKey());            // no key held, but a pending softkey
    EXPECT_EQ(canvas->softkeys(), 0);
    EXPECT_FALSE(canvas->consumeAnyKey());
}

TEST_F(GCanvasTest, CheatsSwitchRunTheirWordsAndIgnoreBadNumbers) {
    const int32_t table = 2200;
    // The last three cells are action words: one run on each entry, one used when the cheat is
    // off, and one used when it is on.
    auto row = [](int32_t entered, int32_t on, int32_t off) {
        return std::vector<int32_t>{1, 0, 0, 0, 0, entered, on, off};
    };
    std::vector<std::vector<int32_t>> rows = {
        row(0, action(40, 1), action(41, 2)),           // 0: a game action each way
        row(0, 0, 0),                                   // 1: nothing at all
        row(0, action(3, 4), action(4, 4)),             // 2: switches cheat 4 instead of itself
        row(action(5, 3), 0, 0),                        // 3: enters itself: a loop in the data
        row(action(42, 0), action(3, 4), action(4, 4))  // 4: an action on every entry
    };
    std::vector<int32_t> cells;
    for (const auto& r : rows) cells.insert(cells.end(), r.begin(), r.end());
    start();
    canvas->setCheats(table);
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 0));  // before the table exists: ignored
    EXPECT_FALSE(canvas->isCheatActive(0));
    core::RM::setResource(core::newArray<int32_t>(cells), table, 4, 8, static_cast<int32_t>(rows.size()));

    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 0));
    EXPECT_TRUE(canvas->isCheatActive(0));
    EXPECT_TRUE(canvas->evaluateCondition(action(GCanvas::CONDITION_CHEAT_ACTIVE, 0)));
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 0));
    EXPECT_FALSE(canvas->isCheatActive(0));
    // A cheat whose switch word is a game action also flips its own bit. The zero in the entry
    // column is not run here, since no "0:0" shows up.
    EXPECT_EQ(canvas->actions, (std::vector<std::string>{"40:1", "41:2"}));

    canvas->actions.clear();
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 1));
    EXPECT_FALSE(canvas->isCheatActive(1));
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 2));
    EXPECT_FALSE(canvas->isCheatActive(2));
    // Row 2's word is itself a cheat switch, aimed at cheat 4, so cheat 2 keeps its own bit clear.
    // The switch does not appear in the action list because its id is 3.
    EXPECT_TRUE(canvas->isCheatActive(4));
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 3));  // returns
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, 4));  // cheat 4 is on: col 7 turns it off
    EXPECT_FALSE(canvas->isCheatActive(4));
    // Cheat 1 runs its empty word; cheat 3 stops after four nested entries, each running its own.
    EXPECT_EQ(canvas->actions, (std::vector<std::string>{"0:0", "0:0", "0:0", "0:0", "0:0", "42:0"}));

    // Numbers outside the table or the 32 bits change nothing.
    for (int32_t n : {5, 31, 32, 40, -1}) {
        canvas->executeAction(action(GCanvas::ACTION_CHEAT_ENTER, n));
        canvas->executeAction(action(GCanvas::ACTION_CHEAT_ON, n));
    }
    EXPECT_TRUE(canvas->isCheatActive(5));
    EXPECT_TRUE(canvas->isCheatActive(31));
    for (int32_t n : {32, 40, -1}) EXPECT_FALSE(canvas->isCheatActive(n));
    EXPECT_TRUE(canvas->evaluateCondition(action(GCanvas::CONDITION_CHEAT_ACTIVE, 5)));
    canvas->executeAction(action(GCanvas::ACTION_CHEAT_OFF, 5));
    EXPECT_FALSE(canvas->evaluateCondition(action(GCanvas::CONDITION_CHEAT_ACTIVE, 5)));
}

TEST_F(GCanvasTest, QuickTapsEnterCheatZeroOncePerRun) {
    std::vector<int32_t> cells = {1, 0, 0, 0, 0, 0, action(3, 0), action(4, 0)};
    core::RM::setResource(core::newArray<int32_t>(cells), 2200, 4, 8, 1);
    start();
    canvas->setCheats(2200);
    // Advances the clock before the tap, so gap is the time since the previous tap.
    auto tap = [&](int64_t gap) {
        clock.advance(gap);
        canvas->executeAction(action(GCanvas::ACTION_QUICK_TAP, 0));
    };
    // The run starts at 1; the tap that makes it longer than the run count enters the cheat.
    for (int i = 0; i < GCanvas::QUICK_TAP_RUN; ++i) tap(100);
    EXPECT_FALSE(canvas->isCheatActive(0));
    // One below the limit still counts as quick, while a gap equal to the limit restarts the run
    // further down.
    tap(GCanvas::QUICK_TAP_GAP - 1);
    EXPECT_TRUE(canvas->isCheatActive(0));
    // A slow tap restarts the run.
    for (int i = 0; i < GCanvas::QUICK_TAP_RUN; ++i) tap(100);
    // This slow tap is number 1 of a new run. QUICK_TAP_RUN - 1 quick taps bring the count up to
    // QUICK_TAP_RUN, which is not enough yet; the one after that enters the cheat, and since it is
    // on, switches it off.
    tap(GCanvas::QUICK_TAP_GAP);
    for (int i = 0; i < GCanvas::QUICK_TAP_RUN - 1; ++i) tap(100);
    EXPECT_TRUE(canvas->isCheatActive(0));
    tap(100);
    EXPECT_FALSE(canvas->isCheatActive(0));
}

TEST_F(GCanvasTest, SoundFacadeForwardsAndFallsSilentAfterShutdown) {
    start();
    canvas->setSoundData(563);
    canvas->reinitSound(1, 2);
    canvas->playSound(4);
    canvas->forceSound(5);
    canvas->playSoundSolo(6);
    canvas->stopSound();
    canvas->stopSound(7);
    canvas->muteSound(8, true);
    canvas->pauseSound();
    canvas->pauseSound(9);
    // Enabling is passed on as the opposite flag: false arrives as "setMute 1" and true as
    // "setMute 0".
    canvas->setSoundEnabled(false);
    canvas->setSoundEnabled(true);
    canvas->externalPause();
    // The pause from outside does two things: it is forwarded to the sound and it marks the canvas
    // as suspended.
    EXPECT_TRUE(canvas->isSuspended());
    canvas->soundShutdown();
    EXPECT_EQ(canvas->log,
              (std::vector<std::string>{"sound initialize 563", "sound reinitialize 1 2", "sound play 4",
                                        "sound forcePlay 5", "sound playSolo 6", "sound stop", "sound stop 7",
                                        "sound mute 8 1", "sound pause", "sound pause 9", "sound setMute 1",
                                        "sound setMute 0", "sound externalPause", "sound shutDown"}));
    EXPECT_EQ(canvas->getSound(), nullptr);
    canvas->log.clear();
    // The canvas has let go of its sound, so these calls must cope with a null pointer and leave
    // no trace in the log.
    canvas->playSound(1);
    canvas->forceStopSound();
    canvas->setSoundEnabled(true);
    EXPECT_TRUE(canvas->log.empty());

    // The real implementation is made by name at construction.
    auto fresh = std::make_shared<TestCanvas>();
    ASSERT_TRUE(fresh->getSound());
    EXPECT_STREQ(dynamic_cast<sound::avaudio::Sound*>(fresh->getSound().get())->getClassTypeName(),
                 "sound.avaudio.Sound");
}
