// The game's numbers as the screens show them: grouped scores, hundredths, timing precision, and
// a value that steps towards its target.
#include <algorithm>
#include <string>

#include "game/Game.h"
#include "localization/Text.h"

namespace game {

namespace {

core::String digits(int64_t value) { return core::toString16(std::to_string(value)); }

}  // namespace

core::String Game::formatScore(int64_t value) {
    core::String s = digits(value);
    // Works from the right so that pending insert positions stay valid: 1234567 gets a dot at 4,
    // then at 1, giving 1.234.567.
    for (int64_t i = static_cast<int64_t>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), u".");
    return s;
}

// Padding to three digits keeps a digit before the point: 5 becomes 005, then 0.05.
core::String Game::formatPercentage(int32_t value) {
    core::String s = digits(value);
    while (s.size() < 3) s.insert(0, u"0");
    s.insert(s.size() - 2, u".");
    return s;
}

// An error of 35 gives 100 - 20 = 80%. From 175 up the result is 0 and text 347 replaces the
// number.
core::String Game::formatPrecision(int32_t error) {
    const int32_t p =
        std::max<int32_t>(0, 100 - static_cast<int32_t>((static_cast<int64_t>(error) * 100) / 175));
    if (p == 0) {
        auto text = localization::Text::t(347);
        return text ? *text : core::String();
    }
    return digits(p) + u"%";
}

// Falls twice as fast as it rises and stops exactly on the target: with step 5, 100 towards 92
// lands on 92.
int32_t Game::approachValue(int32_t current, int32_t target, int32_t step) {
    if (current < target)
        return current +
               static_cast<int32_t>(std::min<int64_t>(step, static_cast<int64_t>(target) - current));
    if (current > target)
        return current - static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(step),
                                                                static_cast<int64_t>(current) - target));
    return current;
}

}  // namespace game
