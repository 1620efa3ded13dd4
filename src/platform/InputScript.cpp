/*
 * Turns script text into a list of timed events and later plays them into an input sink. The
 * parser works line by line, stops at the first bad line, and tracks which fingers are down, so an
 * accepted script never moves or lifts a finger that has not begun. The player relies on this: it
 * indexes its finger table without checks and gives a finger its touch key only when it begins.
 * start() has to run before poll() delivers anything, and each poll continues from the first event
 * not yet delivered.
 */
#include "platform/InputScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/RegularFile.h"
#include "platform/SdlInput.h"

namespace platform {

namespace {

// The returned views point into the caller's text, which must outlive them. Carriage returns count
// as blanks, so files with CRLF line ends parse the same.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be a number within lo..hi, and out is written only on success. Base 0 also
// takes hexadecimal and octal: 0x10 is 16, and 010 is 8.
bool toInt64(std::string_view w, int64_t lo, int64_t hi, int64_t& out) {
    std::string s(w);
    if (s.empty()) return false;
    // strtoll sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool toCoord(std::string_view w, float& out) {
    std::string s(w);
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "inf" and "nan", which are refused here.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < -100000.0 || v > 100000.0) return false;
    out = static_cast<float>(v);
    return true;
}

bool keyCode(std::string_view w, int32_t& out) {
    static const struct {
        const char* name;
        int32_t code;
    } kNames[] = {{"up", SdlInput::KEY_UP},
                  {"down", SdlInput::KEY_DOWN},
                  {"left", SdlInput::KEY_LEFT},
                  {"right", SdlInput::KEY_RIGHT},
                  {"fire", SdlInput::KEY_FIRE},
                  {"softleft", SdlInput::KEY_SOFT_LEFT},
                  {"softright", SdlInput::KEY_SOFT_RIGHT},
                  {"star", SdlInput::KEY_STAR}};
    for (const auto& n : kNames)
        if (w == n.name) {
            out = n.code;
            return true;
        }
    // Words that are not names fall through to a plain number, negative ones included.
    int64_t v = 0;
    if (!toInt64(w, INT32_MIN, INT32_MAX, v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// An action word written as in content: A(ID), A(ID,P) with a signed parameter, A2(ID,P0,P1) with
// two 11-bit ones, or the number itself.
bool actionWord(std::string_view w, int32_t& out) {
    int64_t v = 0;
    // The number has to fit a signed 32-bit int, so a word with its top bit set is written as a
    // negative: -1, not 0xFFFFFFFF.
    if (toInt64(w, INT32_MIN, INT32_MAX, v)) {
        out = static_cast<int32_t>(v);
        return true;
    }
    const bool two = w.substr(0, 3) == "A2(";
    if (!two && w.substr(0, 2) != "A(") return false;
    // This also refuses a bare "A(" or "A2(", which keeps the length computed below from wrapping
    // around.
    if (w.back() != ')') return false;
    std::string_view inner = w.substr(two ? 3 : 2, w.size() - (two ? 3 : 2) - 1);
    std::vector<int64_t> args;
    while (true) {
        const std::size_t comma = inner.find(',');
        int64_t a = 0;
        // The limits are those of a signed 22-bit value, the space left above the 10-bit id. An
        // empty argument, as in "A()" or "A(5,)", fails here as well.
        if (!toInt64(inner.substr(0, comma), -(int64_t{1} << 21), (int64_t{1} << 21) - 1, a)) return false;
        args.push_back(a);
        if (comma == std::string_view::npos) break;
        inner = inner.substr(comma + 1);
    }
    if (args[0] < 0 || args[0] > 1023) return false;
    const auto id = static_cast<uint32_t>(args[0]);
    if (two) {
        if (args.size() != 3 || args[1] < 0 || args[1] > 2047 || args[2] < 0 || args[2] > 2047) return false;
        // The id takes bits 0-9, the first parameter bits 10-20 and the second bits 21-31.
        // A2(5,3,2) gives 5 + 3072 + 4194304 = 4197381.
        out = static_cast<int32_t>(id | (static_cast<uint32_t>(args[1]) << 10) |
                                   (static_cast<uint32_t>(args[2]) << 21));
        return true;
    }
    if (args.size() > 2) return false;
    const int64_t p = args.size() > 1 ? args[1] : 0;
    // Shifting as unsigned keeps a negative parameter's two's complement bits: A(5,-1) gives
    // 0xFFFFFC05, which is -1019. A missing parameter counts as 0.
    out = static_cast<int32_t>(id | (static_cast<uint32_t>(p) << 10));
    return true;
}

bool touchPhase(std::string_view w, TouchPhase& out) {
    if (w == "down")
        out = TouchPhase::Began;
    else if (w == "move")
        out = TouchPhase::Moved;
    else if (w == "hold")
        out = TouchPhase::Stationary;
    else if (w == "up")
        out = TouchPhase::Ended;
    else if (w == "cancel")
        out = TouchPhase::Cancelled;
    else
        return false;
    return true;
}

}  // namespace

// Each line is checked completely before its event is stored, and any failure drops the whole
// script, so a caller never gets a partial one.
std::optional<InputScript> InputScript::parse(std::string_view text, const std::string& name,
                                              std::string& error) {
    InputScript script;
    bool down[MAX_FINGERS] = {};
    int64_t lastTime = 0;
    bool lastWasTouch = false;
    int lineNo = 0;
    std::size_t pos = 0;
    // pos goes to size + 1 after the last line, which ends the loop even when the text has no
    // final newline.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        auto fail = [&](const std::string& what) {
            error = name + ":" + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
        // The cut comes before the split into words, so a '#' ends the line even inside a file
        // name.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        if (w.size() < 2) return fail("expected TIME and an event");
        int64_t time = 0;
        if (!toInt64(w[0], 0, int64_t{1} << 40, time)) return fail("bad time '" + std::string(w[0]) + "'");
        // Equal times are allowed. The player depends on this order, as it stops at the first
        // event that is not yet due.
        if (time < lastTime) return fail("time " + std::to_string(time) + " is before the line above");
        TouchPhase phase;
        if (touchPhase(w[1], phase)) {
            if (w.size() != 5) return fail("expected TIME " + std::string(w[1]) + " FINGER X Y");
            int64_t finger = 0;
            if (!toInt64(w[2], 0, MAX_FINGERS - 1, finger))
                return fail("bad finger '" + std::string(w[2]) + "' (0.." + std::to_string(MAX_FINGERS - 1) +
                            ")");
            ScriptTouch t;
            t.finger = static_cast<int>(finger);
            t.phase = phase;
            if (!toCoord(w[3], t.x) || !toCoord(w[4], t.y)) return fail("bad point");
            if (phase == TouchPhase::Began && down[finger])
                return fail("finger " + std::to_string(finger) + " is already down");
            if (phase != TouchPhase::Began && !down[finger])
                return fail("finger " + std::to_string(finger) + " is not down");
            // A finger stays down through move and hold; up and cancel free its number for another
            // down.
            down[finger] =
                phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
            // Touch lines at one time share a set until a finger repeats. At time 100, down 0,
            // down 1 and move 0 give two sets: the first two lines, then the move. Blank and
            // comment lines between them do not split a set, since they never reach lastWasTouch.
            bool sameSet = lastWasTouch && !script.mEvents.empty() && script.mEvents.back().time == time;
            if (sameSet) {
                for (const ScriptTouch& other : script.mEvents.back().touches)
                    if (other.finger == t.finger) sameSet = false;  // one finger once per set
            }
            if (!sameSet) {
                Event e;
                e.time = time;
                e.kind = Event::Kind::Touches;
                script.mEvents.push_back(std::move(e));
            }
            script.mEvents.back().touches.push_back(t);
            lastWasTouch = true;
        } else if (w[1] == "press" || w[1] == "release" || w[1] == "key") {
            if (w.size() != 3) return fail("expected TIME " + std::string(w[1]) + " KEY");
            int32_t code = 0;
            if (!keyCode(w[2], code)) return fail("bad key '" + std::string(w[2]) + "'");
            Event e;
            e.time = time;
            e.code = code;
            e.kind = w[1] == "release" ? Event::Kind::KeyRelease : Event::Kind::KeyPress;
            script.mEvents.push_back(e);
            // A key line stores two events with the same time, so the release directly follows the
            // press.
            if (w[1] == "key") {
                e.kind = Event::Kind::KeyRelease;
                script.mEvents.push_back(e);
            }
            lastWasTouch = false;
        } else if (w[1] == "focus") {
            if (w.size() != 3 || (w[2] != "lost" && w[2] != "gained"))
                return fail("expected TIME focus lost or TIME focus gained");
            Event e;
            e.time = time;
            e.kind = w[2] == "lost" ? Event::Kind::FocusLost : Event::Kind::FocusGained;
            script.mEvents.push_back(e);
            lastWasTouch = false;
        } else if (w[1] == "post") {
            // The word may be written with spaces after its commas.
            std::string word;
            // The split at blanks is undone here: "A2(5, 3, 2)" arrives as three words and is
            // joined to "A2(5,3,2)".
            for (std::size_t i = 2; i < w.size(); ++i) word += std::string(w[i]);
            Event e;
            e.time = time;
            e.kind = Event::Kind::Post;
            if (word.empty() || !actionWord(word, e.code))
                return fail("expected TIME post WORD (A(ID), A(ID,P), A2(ID,P0,P1) or a number)");
            script.mEvents.push_back(e);
            lastWasTouch = false;
        } else if (w[1] == "shot") {
            const std::string_view path = w.size() == 3 ? w[2] : std::string_view();
            // The size test refuses a bare ".png" and keeps the subtraction from wrapping around.
            if (path.size() <= 4 || path.substr(path.size() - 4) != ".png")
                return fail("expected TIME shot FILE.png");
            Event e;
            e.time = time;
            e.kind = Event::Kind::Shot;
            e.path = std::string(path);
            script.mEvents.push_back(std::move(e));
            lastWasTouch = false;
        } else {
            return fail("unknown event '" + std::string(w[1]) + "'");
        }
        lastTime = time;
    }
    return script;
}

bool InputScript::hasShots() const {
    for (const Event& e : mEvents)
        if (e.kind == Event::Kind::Shot) return true;
    return false;
}

std::optional<InputScript> InputScript::load(const std::string& path, std::string& error) {
    std::string why;
    const std::optional<std::string> text = readRegularText(path, MAX_BYTES, why);
    if (!text) {
        // The wording depends on how the reader's message begins: one starting with "larger" is
        // about the size limit, any other is reported as a failure to open.
        error = why.rfind("larger", 0) == 0 ? path + ": input script " + why
                                            : path + ": cannot open the input script: " + why;
        return std::nullopt;
    }
    return parse(*text, path, error);
}

// Only the time base is set; mNext stays, so a second call does not replay delivered events.
void InputScriptPlayer::start(int64_t now) {
    mBase = now;
    mStarted = true;
}

// A late poll catches up by delivering all overdue events in one call. With a base of 5000, an
// event at 100 goes out at the first poll where now is 5100 or more. Without a sink nothing is
// consumed.
void InputScriptPlayer::poll(int64_t now, int orientation, int deviceWidth, int deviceHeight) {
    if (!mStarted || !mSink) return;
    const auto& events = mScript.events();
    while (mNext < events.size() && events[mNext].time <= now - mBase) {
        // The index advances before the sink is called, so an event is not repeated if its handler
        // throws or polls again.
        const InputScript::Event& e = events[mNext++];
        switch (e.kind) {
            case InputScript::Event::Kind::KeyPress:
                mSink->keyPressed(e.code);
                break;
            case InputScript::Event::Kind::KeyRelease:
                mSink->keyReleased(e.code);
                break;
            case InputScript::Event::Kind::FocusLost:
                mSink->focusChanged(false);
                break;
            case InputScript::Event::Kind::FocusGained:
                mSink->focusChanged(true);
                break;
            case InputScript::Event::Kind::Post:
                mSink->postAction(e.code);
                break;
            case InputScript::Event::Kind::Shot:
                if (mShot) mShot(e.path);
                break;
            case InputScript::Event::Kind::Touches: {
                TouchSet set;
                for (const InputScript::ScriptTouch& t : e.touches) {
                    // A reference into the table: the key drawn at Began is kept there, and the
                    // finger's later phases, in this or later sets, reuse it.
                    int32_t& key = mFingerKeys[t.finger];
                    if (t.phase == TouchPhase::Began) key = mKeys.next();
                    Touch touch;
                    touch.key = key;
                    touch.phase = t.phase;
                    touch.time = now;
                    // Converted at delivery, not while parsing, so the same script point follows
                    // the orientation in force at this poll.
                    viewPointFromUpright(t.x, t.y, orientation, deviceWidth, deviceHeight, touch.x, touch.y);
                    set.push_back(touch);
                }
                mSink->touchesEvent(set);
                break;
            }
        }
    }
}

}  // namespace platform
