#pragma once
// One way to build a message: the pieces written one after another, numbers in decimal.
// core::msg("resource ", id, " at offset ", offset, ": ", reason)
#include <sstream>
#include <string>
#include <string_view>

namespace core {

template <class... Parts>
std::string msg(const Parts&... parts) {
    std::ostringstream out;
    ((out << parts), ...);
    return out.str();
}

}  // namespace core
