/*
 * Draws simple symbols into ARGB pixels from shapes that are inside-or-outside tests on points of
 * a unit square. A table built on first use maps each name to its test; the name check, the name
 * list and the drawing all read that same table. Drawing scales each pixel into the unit square,
 * samples the test several times within it and blends the colour by the share of samples that hit.
 */
#include "SymbolArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace respack {
namespace {

// Shapes in a unit square (0..1 both ways, y down): whether a point is inside.
using Shape = std::function<bool(double, double)>;

bool inBox(double x, double y, double l, double t, double r, double b) {
    return x >= l && x <= r && y >= t && y <= b;
}

// Distance from (x, y) to the segment a-b.
double segDist(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // t is the nearest point's place along the segment, held to 0..1 so that past an end the
    // distance is to that end, which gives strokes round caps. A segment of no length counts as
    // its start point instead of dividing by zero.
    const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y),
                 d3 = side(cx, cy, ax, ay, x, y);
    // A point inside lies on the same side of all three edges, whichever way round the corners are
    // given. A zero belongs to neither sign, so points on an edge count as inside.
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// A digit of seven strokes in the box (0.3..0.7, 0.2..0.8).
Shape digit(int n) {
    // Bit i turns on row i of seg below, so 0x06 lights rows 1 and 2, the two right-hand strokes.
    // n must be 0..9, because it indexes the table directly.
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const int bits = kSegments[n];
    return [bits](double x, double y) {
        const double l = 0.32, r = 0.68, t = 0.2, m = 0.5, b = 0.8, s = 0.085;
        const double seg[7][4] = {{l, t, r, t}, {r, t, r, m}, {r, m, r, b}, {l, b, r, b},
                                  {l, m, l, b}, {l, t, l, m}, {l, m, r, m}};
        for (int i = 0; i < 7; ++i)
            if ((bits >> i & 1) && segDist(x, y, seg[i][0], seg[i][1], seg[i][2], seg[i][3]) < s) return true;
        // a one gets its flag and foot, so it does not read as a bar
        return bits == 0x06 &&
               (segDist(x, y, r, t, r - 0.16, t + 0.12) < s || segDist(x, y, r - 0.14, b, r + 0.14, b) < s);
    };
}

bool star(double x, double y) {
    const double cx = 0.5, cy = 0.53, a = std::atan2(y - cy, x - cx) + M_PI / 2,
                 r = std::hypot(x - cx, y - cy);
    // Adding 4 * M_PI keeps fmod's argument positive and, being ten whole points, does not turn
    // the star. The quarter turn in a puts angle 0 straight up.
    const double k = std::fmod(a + 4 * M_PI, 2 * M_PI / 5) / (2 * M_PI / 5);  // 0..1 across one point
    // At a tip k is 0 or 1 and the edge lies at 0.34; halfway, at k = 0.5, it falls to 0.16.
    const double edge = 0.16 + (0.34 - 0.16) * std::abs(1 - 2 * k);
    return r < edge;
}

const std::map<std::string, Shape>& shapes() {
    static const std::map<std::string, Shape> s = [] {
        std::map<std::string, Shape> m;
        m["none"] = [](double, double) { return false; };
        // back: an arrow pointing left
        m["back"] = [](double x, double y) {
            return inTriangle(x, y, 0.18, 0.5, 0.48, 0.22, 0.48, 0.78) || inBox(x, y, 0.46, 0.42, 0.82, 0.58);
        };
        m["next"] = [](double x, double y) {
            return inTriangle(x, y, 0.82, 0.5, 0.52, 0.22, 0.52, 0.78) || inBox(x, y, 0.18, 0.42, 0.54, 0.58);
        };
        m["up"] = [](double x, double y) { return inTriangle(x, y, 0.5, 0.25, 0.22, 0.72, 0.78, 0.72); };
        m["down"] = [](double x, double y) { return inTriangle(x, y, 0.5, 0.75, 0.22, 0.28, 0.78, 0.28); };
        m["close"] = [](double x, double y) {
            return segDist(x, y, 0.25, 0.25, 0.75, 0.75) < 0.09 ||
                   segDist(x, y, 0.75, 0.25, 0.25, 0.75) < 0.09;
        };
        m["pause"] = [](double x, double y) {
            return inBox(x, y, 0.28, 0.22, 0.43, 0.78) || inBox(x, y, 0.57, 0.22, 0.72, 0.78);
        };
        m["play"] = [](double x, double y) { return inTriangle(x, y, 0.3, 0.2, 0.3, 0.8, 0.8, 0.5); };
        // retry: a ring open at the top right, with an arrow head at its end
        m["retry"] = [](double x, double y) {
            const double r = std::hypot(x - 0.5, y - 0.52), a = std::atan2(y - 0.52, x - 0.5);
            // With y down, negative angles lie above the centre, so the gap runs from just left of
            // straight up round to the right.
            const bool ring = r > 0.2 && r < 0.3 && !(a < -0.35 && a > -1.7);
            return ring || inTriangle(x, y, 0.5, 0.08, 0.5, 0.38, 0.72, 0.23);
        };
        m["lock"] = [](double x, double y) {
            const double r = std::hypot(x - 0.5, y - 0.45);
            const bool shackle = y < 0.45 && r > 0.13 && r < 0.21;
            const bool sides = (inBox(x, y, 0.29, 0.45, 0.37, 0.5) || inBox(x, y, 0.63, 0.45, 0.71, 0.5));
            return shackle || sides || inBox(x, y, 0.24, 0.48, 0.76, 0.82);
        };
        m["tick"] = [](double x, double y) {
            return segDist(x, y, 0.22, 0.52, 0.42, 0.72) < 0.08 || segDist(x, y, 0.42, 0.72, 0.8, 0.3) < 0.08;
        };
        m["star"] = star;
        // home: a house (roof and body with a door)
        m["home"] = [](double x, double y) {
            const bool roof = inTriangle(x, y, 0.5, 0.16, 0.14, 0.5, 0.86, 0.5);
            // The body starts above the roof's base at 0.5 so that the two overlap, and the door
            // is cut out through the bottom edge.
            const bool body = inBox(x, y, 0.26, 0.48, 0.74, 0.82) && !inBox(x, y, 0.44, 0.6, 0.56, 0.83);
            return roof || body;
        };
        for (int d = 0; d < 10; ++d) m[std::to_string(d)] = digit(d);
        return m;
    }();
    return s;
}

}  // namespace

bool knownSymbol(const std::string& name) { return shapes().count(name) > 0; }

std::string symbolNames() {
    std::string out;
    for (const auto& [name, shape] : shapes()) out += (out.empty() ? "" : ", ") + name;
    return out;
}

void drawSymbol(const std::string& name, std::vector<uint32_t>& px, int w, int ox, int oy, int fw, int fh,
                uint32_t colour) {
    // at throws std::out_of_range for an unknown name, so check with knownSymbol first. The frame
    // must lie inside px, as the index below relies on it.
    const Shape& shape = shapes().at(name);
    // The symbol keeps its proportions: a square the size of the shorter side, centred.
    const int side = std::min(fw, fh);
    // In a 40 x 25 frame side is 25 and sx is ox + 7.5; the cast to an index drops the half, so
    // drawing starts at column ox + 7.
    const double sx = ox + (fw - side) / 2.0, sy = oy + (fh - side) / 2.0;
    constexpr int kSamples = 4;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int hits = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    hits +=
                        shape((x + (i + 0.5) / kSamples) / side, (y + (j + 0.5) / kSamples) / side) ? 1 : 0;
            if (hits == 0) continue;
            const double cover = hits / static_cast<double>(kSamples * kSamples) * ((colour >> 24) / 255.0);
            uint32_t& dst = px[static_cast<std::size_t>(sy + y) * w + static_cast<std::size_t>(sx + x)];
            // A fully transparent pixel still has colour bits; taking the symbol's colour alone
            // keeps those hidden bits from tinting the edges.
            const bool empty = (dst >> 24) == 0;
            auto mix = [&](int shift) {
                const double b = (colour >> shift) & 0xFF, a = empty ? b : (dst >> shift) & 0xFF;
                return static_cast<uint32_t>(a + (b - a) * cover + 0.5) << shift;
            };
            const double da = (dst >> 24) / 255.0;
            // Half cover over a transparent pixel gives 0.5 * 255 + 0.5, cut to 128; an opaque
            // pixel stays at 255.
            const auto alpha = static_cast<uint32_t>((da + (1 - da) * cover) * 255 + 0.5);
            dst = alpha << 24 | mix(16) | mix(8) | mix(0);
        }
}

}  // namespace respack
