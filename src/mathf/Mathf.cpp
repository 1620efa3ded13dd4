/*
 * Holds the float constants and turns a double into decimal text. The standard library supplies
 * the shortest round-trip digits in scientific form; toText splits them into digits and exponent
 * and lays them out again.
 */
#include "mathf/Mathf.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/math/FM.h"

namespace mathf {

namespace {
constexpr float kPi = std::bit_cast<float>(0x40490fd8u);
}  // namespace

// Working values from load on: nothing that runs before the static set-up can see a zero.
float Mathf::PI = kPi;
float Mathf::UNFIX = 1.0f / static_cast<float>(core::math::FM::ONE);

void Mathf::Mathf_globalStaticCreate() {
    PI = kPi;
    UNFIX = 1.0f / static_cast<float>(core::math::FM::ONE);
}

core::String Mathf::toText(double d) {
    if (std::isnan(d)) return u"NaN";
    if (std::isinf(d)) return d > 0 ? u"Infinity" : u"-Infinity";
    // Zero needs its own exit: it fails the 1e-3 test below and would come out in exponent form.
    // -0.0 == 0 holds, so signbit tells the two apart.
    if (d == 0) return std::signbit(d) ? u"-0.0" : u"0.0";

    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string out;
    if (sci[0] == '-') {
        out = "-";
        sci.erase(0, 1);
    }
    // sci is "D[.DDD]e[+-]XX": collect the significant digits and the decimal exponent.
    auto ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.') digits += sci[i];
    int exp = std::atoi(sci.c_str() + ePos + 1);

    double mag = std::fabs(d);
    if (mag >= 1e-3 && mag < 1e7) {
        // 1234.5 arrives as 1.2345e+03, digits 12345 and exp 3: four digits form the whole part, 5
        // the fraction. 100 has the single digit 1, padded with zeros to exp + 1 places.
        if (exp >= 0) {
            std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), exp + 1));
            while (static_cast<int>(intPart.size()) < exp + 1) intPart += '0';
            std::string frac =
                digits.size() > static_cast<std::size_t>(exp + 1) ? digits.substr(exp + 1) : "0";
            out += intPart + "." + frac;
        } else {
            // 0.0015 has digits 15 and exp -3, so two zeros go before them.
            out += "0." + std::string(-exp - 1, '0') + digits;
        }
    } else {
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" +
               std::to_string(exp);
    }
    return core::toString16(out);
}

}  // namespace mathf
