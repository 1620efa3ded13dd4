// Input scripts of any bytes: refused with a message, or a script whose playback keeps every
// touch key valid and every finger's events between its down and its end.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/InputScript.h"

namespace {

struct Checker : platform::InputSink {
    std::set<int32_t> down;
    void touchesEvent(const platform::TouchSet& touches) override {
        for (const platform::Touch& t : touches) {
            if (t.key <= 0 || t.key >= 0x7FFFFFFE) std::abort();
            bool began = t.phase == platform::TouchPhase::Began;
            if (began != (down.count(t.key) == 0)) std::abort();
            if (t.phase == platform::TouchPhase::Ended || t.phase == platform::TouchPhase::Cancelled)
                down.erase(t.key);
            else
                down.insert(t.key);
        }
    }
    void keyPressed(int32_t) override {}
    void keyReleased(int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto script =
        platform::InputScript::parse(std::string_view(reinterpret_cast<const char*>(data), size), "f", error);
    if (!script) {
        if (error.empty()) std::abort();
        return 0;
    }
    Checker checker;
    platform::InputScriptPlayer player(*script, &checker);
    player.start(0);
    player.poll(int64_t{1} << 41, 2, 320, 480);
    if (!player.isFinished()) std::abort();
    return 0;
}
