#include "HudArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace respack {

namespace {

struct Rgb {
    double r, g, b;
};
Rgb rgbOf(uint32_t c) { return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0}; }
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
const Rgb kWhite{1, 1, 1}, kBlack{0, 0, 0};

// One frame being drawn: straight-alpha pixels, shapes laid over them with soft edges.
class Frame {
  public:
    Frame(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, {0, 0, 0, 0}) {}

    // `cover` gives the shape's coverage (0..1) at a pixel centre.
    void fill(const std::function<double(double, double)>& cover, Rgb c, double alpha) {
        if (alpha <= 0) return;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double a = std::clamp(cover(x + 0.5, y + 0.5), 0.0, 1.0) * alpha;
                if (a <= 0) continue;
                Px& p = px_[static_cast<std::size_t>(y) * w_ + x];
                double out = a + p.a * (1 - a);
                p.r = (c.r * a + p.r * p.a * (1 - a)) / out;
                p.g = (c.g * a + p.g * p.a * (1 - a)) / out;
                p.b = (c.b * a + p.b * p.a * (1 - a)) / out;
                p.a = out;
            }
    }
    void disc(double cx, double cy, double r, Rgb c, double alpha) {
        fill([=](double x, double y) { return r - std::hypot(x - cx, y - cy) + 0.5; }, c, alpha);
    }
    void ring(double cx, double cy, double r, double width, Rgb c, double alpha) {
        fill([=](double x, double y) { return width / 2 - std::abs(std::hypot(x - cx, y - cy) - r) + 0.5; },
             c, alpha);
    }
    // A stroke of the given width from (x0, y0) to (x1, y1) with round ends.
    void line(double x0, double y0, double x1, double y1, double width, Rgb c, double alpha) {
        fill(
            [=](double x, double y) {
                double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
                double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
                return width / 2 - std::hypot(x - (x0 + dx * t), y - (y0 + dy * t)) + 0.5;
            },
            c, alpha);
    }
    // A chevron pointing up (dir -1) or down (dir 1), its tip at (cx, cy).
    void chevron(double cx, double cy, double half, int dir, double width, Rgb c, double alpha) {
        line(cx - half, cy - dir * half * 0.8, cx, cy, width, c, alpha);
        line(cx, cy, cx + half, cy - dir * half * 0.8, width, c, alpha);
    }
    void copyTo(std::vector<uint32_t>& out, int stride, int ox, int oy) const {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const Px& p = px_[static_cast<std::size_t>(y) * w_ + x];
                auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
                out[static_cast<std::size_t>(oy + y) * stride + ox + x] =
                    ch(p.a) << 24 | ch(p.r) << 16 | ch(p.g) << 8 | ch(p.b);
            }
    }

  private:
    struct Px {
        double r, g, b, a;
    };
    int w_, h_;
    std::vector<Px> px_;
};

struct Sheet {
    int frames, fw, fh;
    std::vector<uint32_t> colours;
};

// A judged hit: a white flash, a ring running out and eight rays, fading over the frames; the
// ring is still plain in the last frame.
void burst(Frame& fr, const Sheet& s, int f) {
    const double t = s.frames > 1 ? f / double(s.frames - 1) : 0, cx = s.fw / 2.0, cy = s.fh / 2.0;
    const double R = std::min(s.fw, s.fh) / 2.0 - 1;
    const Rgb c = rgbOf(s.colours[0]), light = mix(c, kWhite, 0.55);
    fr.disc(cx, cy, R * (0.30 + 0.25 * t), mix(light, kWhite, 0.5), 0.85 * (1 - t) * (1 - t));
    for (int k = 0; k < 8; ++k) {
        double a = k * std::numbers::pi / 4 + std::numbers::pi / 8;
        double r0 = R * (0.35 + 0.45 * t), r1 = R * (0.62 + 0.36 * t);
        fr.line(cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a), cy + r1 * std::sin(a),
                3.0 - 1.2 * t, light, 1 - 0.7 * t);
    }
    fr.ring(cx, cy, R * (0.45 + 0.5 * t), 5.0 - 2.5 * t, kBlack, 0.35 * (1 - t));
    fr.ring(cx, cy, R * (0.45 + 0.5 * t), 3.5 - 1.5 * t, c, 1 - 0.6 * t);
}

// A perfect hit: the burst with a four-pointed white star flaring in its middle, so a perfect
// shines where a hit that was off the beat shows its timing mark over a dulled burst.
void perfect(Frame& fr, const Sheet& s, int f) {
    burst(fr, s, f);
    const double t = s.frames > 1 ? f / double(s.frames - 1) : 0, cx = s.fw / 2.0, cy = s.fh / 2.0;
    const double R = std::min(s.fw, s.fh) / 2.0 - 1, arm = R * (0.55 + 0.35 * std::sin(std::numbers::pi * t));
    const double waist = R * 0.11, alpha = t < 0.6 ? 1.0 : 1 - (t - 0.6) / 0.4 * 0.8;
    auto star = [=](double scale) {
        return [=](double x, double y) {
            const double dx = std::abs(x - cx) / scale, dy = std::abs(y - cy) / scale;
            // Two thin diamonds crossed: |dx| / arm + |dy| / waist <= 1 and the same turned.
            const double a = 1 - dx / arm - dy / waist, b = 1 - dy / arm - dx / waist;
            return std::max(a, b) * waist + 0.5;
        };
    };
    fr.fill(star(1.12), rgbOf(s.colours[0]), 0.8 * alpha);
    fr.fill(star(1.0), kWhite, alpha);
    fr.disc(cx, cy, R * 0.16, kWhite, alpha);
}

// A timing mark over the button: two chevrons pointing up for a press that came early, down
// for a late one, on a dark backing so they read over any stage; they drift and fade. A frame
// wider than the chevrons' own (the "earlyhit" and "latehit" styles) first veils the button
// and the hit's burst under it and rims it in the mark's colour: the hit was not perfect.
void timingMark(Frame& fr, const Sheet& s, int f, int dir, bool veil = false) {
    const double t = s.frames > 1 ? f / double(s.frames - 1) : 0, cx = s.fw / 2.0;
    const double drift = -dir * 6.0 * t, cy = s.fh / 2.0 + drift, half = std::min(s.fw, 64) * 0.22;
    const Rgb c = rgbOf(s.colours[0]);
    const double alpha = t < 0.7 ? 1.0 : 1 - (t - 0.7) / 0.3 * 0.75;
    if (veil) {
        const double R = std::min(s.fw, s.fh) / 2.0 - 2;
        fr.disc(cx, s.fh / 2.0, R * 0.92, rgbOf(0xFF101018), 0.8 * alpha);
        fr.ring(cx, s.fh / 2.0, R * 0.88, 3.0, mix(c, kBlack, 0.2), 0.9 * alpha);
    }
    for (int k = 0; k < 2; ++k) {
        double tip = cy + dir * (k == 0 ? -half * 0.15 : half * 0.75) - dir * half * 0.3;
        fr.chevron(cx, tip, half, dir, 8.0, kBlack, 0.55 * alpha);
        fr.chevron(cx, tip, half, dir, 5.0, mix(c, kWhite, k * 0.35), alpha);
    }
}

// The flow indicators beside the score: a disc of the frame's colour with a white chevron that
// points down while the flow is low (frame 0) and up while it is high (the last frame), so that
// they read as a measure going down or up rather than as two stray dots.
void flow(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 0.5;
    fr.disc(cx, cy, R, rgbOf(s.colours[static_cast<std::size_t>(f) % s.colours.size()]), 1);
    if (f != 0 && f != s.frames - 1) return;
    const int dir = f == 0 ? 1 : -1;
    const double half = R * 0.5;
    fr.chevron(cx, cy + dir * half * 0.6, half, dir, std::max(2.0, R * 0.3), kWhite, 1);
}

// A press on an empty lane: a red cross over a dark disc, shaken in the first frames.
void falseTap(Frame& fr, const Sheet& s, int f) {
    const double t = s.frames > 1 ? f / double(s.frames - 1) : 0;
    const double shake = f < 4 ? (f % 2 == 0 ? 3.0 : -3.0) * (1 - f / 4.0) : 0;
    const double cx = s.fw / 2.0 + shake, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 2;
    const Rgb c = rgbOf(s.colours[0]);
    const double alpha = t < 0.7 ? 1.0 : 1 - (t - 0.7) / 0.3 * 0.7;
    fr.disc(cx, cy, R * 0.62, kBlack, 0.45 * alpha);
    const double d = R * 0.42;
    for (double width : {9.0, 6.0}) {
        Rgb col = width > 7 ? kBlack : c;
        double a = width > 7 ? 0.6 * alpha : alpha;
        fr.line(cx - d, cy - d, cx + d, cy + d, width, col, a);
        fr.line(cx - d, cy + d, cx + d, cy - d, width, col, a);
    }
}

// The lane buttons: the first half of the frames the glow of a pressed button (frame = lane), the
// second half the button itself, always shown: a ring in the lane's colour between a dark edge
// and a light inner line, so it reads on a bright floor and on a dark one. The ring is open where
// its lane runs through it, so the balls that come down the lane and go on past a miss are never
// cut by it; its inside, which a ball on the button just fills, stays clear.
void laneButton(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 1;
    const Rgb c = rgbOf(s.colours[static_cast<std::size_t>(f) % s.colours.size()]);
    if (f < s.frames / 2) {
        fr.disc(cx, cy, R - 3, mix(c, kWhite, 0.3), 0.75);
        fr.disc(cx, cy, R * 0.45, kWhite, 0.5);
        return;
    }
    // The lanes of the heads-up layout (game/hud.layout, 480 x 320): hit points 80 px apart from
    // x 120 at y 272, each lane leaning from its hit point half-way towards the screen's centre
    // line at y 117 above; lane f's direction from the vertical, towards the lane's far end.
    const int lane = (f - s.frames / 2) % 4;
    const double lean = std::atan2((240.0 - (120.0 + 80.0 * lane)) / 2, 272.0 - 117.0);
    const double gap = 28 * std::numbers::pi / 180;
    const auto open = [=](double x, double y, double r) {
        // The angle from the lane's line through the centre, folded to 0 .. pi / 2.
        const double a = std::atan2(x - cx, cy - y) - lean;
        const double off = std::abs(std::remainder(a, std::numbers::pi));
        return std::clamp(r * (std::min(off, std::numbers::pi - off) - gap) + 0.5, 0.0, 1.0);
    };
    const auto band = [=](double r, double width) {
        return [=](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            return std::min(width / 2 - std::abs(d - r) + 0.5, 1.0) * open(x, y, r);
        };
    };
    fr.fill(band(R - 5, 4), kBlack, 0.8);
    fr.fill(band(R - 5, 2.5), c, 1);
    fr.fill(band(R - 7.5, 1.2), mix(c, kWhite, 0.7), 0.9);
}

// A missed tap of a lane (frame = lane): a dimmed disc in the lane's colour with a red cross.
void missedTap(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 1;
    const Rgb c = rgbOf(s.colours[static_cast<std::size_t>(f) % s.colours.size()]);
    fr.disc(cx, cy, R, mix(c, kBlack, 0.55), 0.9);
    fr.ring(cx, cy, R - 1.5, 2.5, mix(c, kWhite, 0.2), 0.9);
    // The cross in red on a dark edge, the same red as the false tap's: an error at a glance.
    const double d = R * 0.45;
    fr.line(cx - d, cy - d, cx + d, cy + d, 6.5, kBlack, 0.85);
    fr.line(cx - d, cy + d, cx + d, cy - d, 6.5, kBlack, 0.85);
    fr.line(cx - d, cy - d, cx + d, cy + d, 4.0, rgbOf(0xFFFF3030), 1);
    fr.line(cx - d, cy + d, cx + d, cy - d, 4.0, rgbOf(0xFFFF3030), 1);
}

// The multiplier badge of x(f + 2): a disc of its own colour holding f + 2 pips in a ring, so
// every multiplier has its own picture; from x6 on a second, bright rim.
void badge(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 1;
    const Rgb c = rgbOf(s.colours[static_cast<std::size_t>(f) % s.colours.size()]);
    fr.disc(cx, cy, R, mix(c, kBlack, 0.6), 1);
    fr.disc(cx, cy, R - 2.5, c, 1);
    fr.disc(cx - R * 0.2, cy - R * 0.25, R * 0.45, mix(c, kWhite, 0.5), 0.45);
    if (f >= 4) fr.ring(cx, cy, R - 1.2, 1.6, kWhite, 0.9);
    const int pips = f + 2;
    const double pr = R * 0.58, size = std::max(1.6, R * (0.24 - 0.012 * pips));
    for (int k = 0; k < pips; ++k) {
        double a = -std::numbers::pi / 2 + k * 2 * std::numbers::pi / pips;
        fr.disc(cx + pr * std::cos(a), cy + pr * std::sin(a), size + 1, mix(c, kBlack, 0.7), 1);
        fr.disc(cx + pr * std::cos(a), cy + pr * std::sin(a), size, kWhite, 1);
    }
}

// A location's still stage: its walls (colour 0), beams of light (colour 2) on them, the tiled
// floor (colour 1) in perspective with a spot in its middle, and the crowd's heads in front.
void still(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, horizon = h * 0.58;
    const Rgb wall = rgbOf(s.colours[0]), floor = rgbOf(s.colours[1 % s.colours.size()]),
              light = rgbOf(s.colours[2 % s.colours.size()]);
    for (int band = 0; band < 16; ++band) {
        double y0 = horizon * band / 16, y1 = horizon * (band + 1) / 16;
        fr.fill([=](double, double y) { return y >= y0 && y < y1 ? 1.0 : 0.0; },
                mix(mix(wall, kBlack, 0.6), wall, band / 15.0), 1);
    }
    for (int k = 0; k < 5; ++k) {
        double top = w * (0.1 + 0.2 * k), spread = w * 0.07;
        fr.fill(
            [=](double x, double y) {
                if (y > horizon) return 0.0;
                double half = spread * (0.3 + y / horizon);
                return std::clamp(1 - std::abs(x - top) / half, 0.0, 1.0);
            },
            light, 0.28);
    }
    const double vx = w / 2;
    fr.fill(
        [=](double x, double y) {
            if (y < horizon) return 0.0;
            double depth = (y - horizon) / (h - horizon);
            double u = (x - vx) / (0.2 + depth) / (w * 0.12), v = std::log(depth + 0.05) * 4;
            return (int(std::floor(u)) + int(std::floor(v))) % 2 == 0 ? 1.0 : 0.0;
        },
        floor, 1);
    fr.fill(
        [=](double x, double y) {
            if (y < horizon) return 0.0;
            int u = int(std::floor((x - vx) / (0.2 + (y - horizon) / (h - horizon)) / (w * 0.12)));
            int v = int(std::floor(std::log((y - horizon) / (h - horizon) + 0.05) * 4));
            return (u + v) % 2 == 0 ? 0.0 : 1.0;
        },
        mix(floor, kBlack, 0.45), 1);
    fr.fill(
        [=](double x, double y) {
            double dx = (x - vx) / (w * 0.2), dy = (y - h * 0.78) / (h * 0.08);
            return std::clamp(1.2 - std::hypot(dx, dy), 0.0, 1.0);
        },
        mix(light, kWhite, 0.4), 0.55);
    fr.fill([=](double, double y) { return y >= horizon - 1 && y < horizon + 1 ? 1.0 : 0.0; }, light, 0.6);
    for (int k = 0; k < 14; ++k) {
        double x = w * (k + 0.5) / 14 + (k % 3 - 1) * 4, r = h * (0.055 + 0.01 * (k % 2));
        fr.disc(x, h - r * 0.3, r, kBlack, 0.85);
        fr.disc(x, h + r * 1.2, r * 1.7, kBlack, 0.85);
    }
}

// The dark card of the tutorial's pictures, with a light rim tinted by `tint`.
void cardFace(Frame& fr, double w, double h, Rgb tint) {
    auto card = [=](double inset) {
        return [=](double x, double y) {
            double dx = std::max({inset + 6 - x, x - (w - inset - 6), 0.0});
            double dy = std::max({inset + 6 - y, y - (h - inset - 6), 0.0});
            return 6.5 - std::hypot(dx, dy);
        };
    };
    fr.fill(card(0), mix(kWhite, tint, 0.3), 0.9);
    fr.fill(card(2), rgbOf(0xFF141828), 0.92);
}

// A small arrow pointing right, centred at (x, y).
void arrowRight(Frame& fr, double x, double y, Rgb c) {
    fr.line(x - 7, y, x + 5, y, 2.5, c, 0.85);
    fr.line(x + 1, y - 5, x + 6, y, 2.5, c, 0.85);
    fr.line(x + 1, y + 5, x + 6, y, 2.5, c, 0.85);
}

// The hint panel: how a tap is played, without words. A tap slides down its lane onto the
// button's ring; a fingertip presses the ring as the tap meets it; the hit bursts. Arrows lead
// from one step to the next on a dark card with a light rim.
void hint(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, r = std::min(w, h) * 0.18;
    const Rgb tap = rgbOf(s.colours[0]), skin = rgbOf(s.colours[1 % s.colours.size()]);
    const Rgb gold = rgbOf(s.colours[2 % s.colours.size()]);
    cardFace(fr, w, h, tap);
    const double third = w / 3, by = h * 0.70, ty = h * 0.26;
    // Step 1: the tap above its button, an arrow down between them.
    const double c1 = third * 0.5;
    fr.ring(c1, by, r, 3, mix(tap, kWhite, 0.3), 1);
    fr.disc(c1, ty, r * 0.75, tap, 1);
    fr.line(c1, ty + r * 0.9, c1, by - r - 3, 2.5, kWhite, 0.9);
    fr.chevron(c1, by - r - 3, r * 0.4, 1, 2.5, kWhite, 0.9);
    // Step 2: the tap on the ring, a fingertip pressing it.
    const double c2 = third * 1.5;
    fr.ring(c2, by, r, 3, mix(tap, kWhite, 0.3), 1);
    fr.disc(c2, by, r * 0.75, tap, 1);
    fr.line(c2 + r * 1.5, 2, c2 + r * 0.2, by - r * 0.35, r * 1.05 + 2, kBlack, 0.6);
    fr.line(c2 + r * 1.5, 2, c2 + r * 0.2, by - r * 0.35, r * 1.05, skin, 1);
    fr.disc(c2 + r * 0.35, by - r * 0.55, r * 0.28, mix(skin, kWhite, 0.5), 0.9);
    // Step 3: the hit's burst.
    const double c3 = third * 2.5;
    for (int k = 0; k < 8; ++k) {
        double a = k * std::numbers::pi / 4 + std::numbers::pi / 8;
        fr.line(c3 + r * 0.9 * std::cos(a), by - r * 0.2 + r * 0.9 * std::sin(a), c3 + r * 1.6 * std::cos(a),
                by - r * 0.2 + r * 1.6 * std::sin(a), 2.5, gold, 1);
    }
    fr.disc(c3, by - r * 0.2, r * 0.7, mix(gold, kWhite, 0.5), 1);
    fr.ring(c3, by - r * 0.2, r * 0.95, 2.5, gold, 1);
    // The arrows between the steps.
    for (double x : {third, third * 2}) arrowRight(fr, x, h * 0.5, mix(kWhite, tap, 0.2));
}

// A fingertip pressing at (x, y) from the lower right, r the size of a tap.
void fingertip(Frame& fr, double x, double y, double r, Rgb skin) {
    fr.line(x + r * 1.6, y + r * 3.2, x + r * 0.2, y + r * 0.2, r * 1.05 + 2, kBlack, 0.6);
    fr.line(x + r * 1.6, y + r * 3.2, x + r * 0.2, y + r * 0.2, r * 1.05, skin, 1);
    fr.disc(x + r * 0.3, y + r * 0.1, r * 0.28, mix(skin, kWhite, 0.5), 0.9);
}

// The card of the tutorial's holding lessons (colour 0 the ball, 1 the fingertip), without
// words: a ball with a trail above it slides onto its button; then the fingertip stays on the
// button while the trail runs through it, a ring round the finger filling as it is held.
void holdCard(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, r = std::min(w / 2, h) * 0.17;
    const Rgb ball = rgbOf(s.colours[0]), skin = rgbOf(s.colours[1 % s.colours.size()]);
    cardFace(fr, w, h, ball);
    const double by = h * 0.74, c1 = w * 0.25, c2 = w * 0.72;
    // Step 1: the ball and its trail above the button's disc, an arrow down to it.
    fr.disc(c1, by, r * 1.15, mix(ball, kBlack, 0.55), 1);
    fr.line(c1, h * 0.1, c1, by - r * 1.6, r * 0.9, mix(ball, kWhite, 0.35), 0.8);
    fr.disc(c1, by - r * 1.6, r * 0.75, ball, 1);
    fr.chevron(c1, by - r * 0.35, r * 0.45, 1, 2.5, kWhite, 0.9);
    // Step 2: the trail through the pressed button, the fingertip held on it, the ring filling.
    fr.disc(c2, by, r * 1.15, mix(ball, kBlack, 0.55), 1);
    fr.line(c2, h * 0.08, c2, by, r * 0.9, mix(ball, kWhite, 0.35), 0.8);
    fr.ring(c2, by, r * 1.55, 2.5, mix(ball, kWhite, 0.2), 0.35);
    for (int k = 0; k < 24; ++k) {
        const double a0 = -std::numbers::pi / 2 + k * std::numbers::pi / 16, a1 = a0 + std::numbers::pi / 16;
        fr.line(c2 + r * 1.55 * std::cos(a0), by + r * 1.55 * std::sin(a0), c2 + r * 1.55 * std::cos(a1),
                by + r * 1.55 * std::sin(a1), 2.5, kWhite, 0.95);
    }
    fingertip(fr, c2, by, r, skin);
    // The arrow between the steps.
    arrowRight(fr, w * 0.485, h * 0.5, mix(kWhite, ball, 0.2));
}

// The card of the tutorial's sliding lessons (colour 0 the ball, 1 the fingertip): a ball whose
// trail bends from its button to the next one; the fingertip slides along it, as the knob in the
// groove under the buttons and the marker over them show, and stays there.
void slideCard(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, r = std::min(w / 2, h) * 0.15;
    const Rgb ball = rgbOf(s.colours[0]), skin = rgbOf(s.colours[1 % s.colours.size()]);
    cardFace(fr, w, h, ball);
    const double by = h * 0.62, a = w * 0.3, b = w * 0.7;
    fr.disc(a, by, r * 1.15, mix(ball, kBlack, 0.55), 1);
    fr.disc(b, by, r * 1.15, mix(ball, kBlack, 0.55), 1);
    // The trail: up from the first button, then across and up to the second one's lane.
    for (int k = 0; k < 12; ++k) {
        const double t0 = k / 12.0, t1 = (k + 1) / 12.0;
        auto px = [&](double t) { return a + (b - a) * t; };
        auto py = [&](double t) { return by - h * 0.5 * t; };
        fr.line(px(t0), py(t0), px(t1), py(t1), r * 0.85, mix(ball, kWhite, 0.35), 0.8);
    }
    fr.disc(a, by, r * 0.75, ball, 1);
    // The slide: an arrow from the first button to the second, the fingertip on its way.
    fr.line(a + r * 1.4, by, b - r * 1.6, by, 2.5, kWhite, 0.9);
    fr.line(b - r * 2.2, by - 5, b - r * 1.5, by, 2.5, kWhite, 0.9);
    fr.line(b - r * 2.2, by + 5, b - r * 1.5, by, 2.5, kWhite, 0.9);
    fingertip(fr, (a + b) / 2, by, r, skin);
    // The groove under the buttons with the knob in it, and the marker over them, at the
    // finger's place, as the level draws them (dragKnob).
    const double bar = h * 0.9, mid = (a + b) / 2;
    fr.line(a, bar, b, bar, 5, kWhite, 0.5);
    fr.line(a, bar, b, bar, 3, rgbOf(0xFF1A2030), 0.9);
    fr.fill(
        [=](double x, double y) {
            const double dx = std::max(std::abs(x - mid) - (r * 0.9 - 3), 0.0);
            const double dy = std::max(std::abs(y - bar) - 1, 0.0);
            return 3.5 - std::hypot(dx, dy) + 0.5;
        },
        kWhite, 0.95);
    for (double x : {mid - 1.5, mid + 1.5}) fr.line(x, bar - 2, x, bar + 2, 1, rgbOf(0xFF1A2030), 0.9);
    fr.chevron(mid, by - r * 1.8, 2.5, 1, 2, kWhite, 0.95);
}

// The drag controls of the lane buttons' two pairs (colour 0 the light parts, 1 the dark ones).
// Frame 0 holds at its top left the knob (20 x 14), a rounded grip with ridges and an arrow to
// either side, and right of it the marker (6 x 6), a small pointer down to the buttons. Frame 1
// holds what they slide along, as the heads-up layout (game/hud.layout, 480 x 320) places it from
// (110, 236): for each pair (160 px apart) a groove under the buttons (y 302 .. 316) from under one
// button's centre (x 120) to under the other's (200), as far as the knob's centre travels, and a
// rail over them (y 236 .. 242) as far as the marker's, with an upturned tick at each end.
void dragKnob(Frame& fr, const Sheet& s, int f) {
    const Rgb light = rgbOf(s.colours[0]), dark = rgbOf(s.colours[1 % s.colours.size()]);
    const auto roundBox = [](double x0, double y0, double x1, double y1, double r) {
        return [=](double x, double y) {
            const double dx = std::max({x0 + r - x, x - (x1 - r), 0.0});
            const double dy = std::max({y0 + r - y, y - (y1 - r), 0.0});
            return std::min({r - std::hypot(dx, dy), x - x0, x1 - x, y - y0, y1 - y}) + 0.5;
        };
    };
    if (f == 0) {
        fr.fill(roundBox(0, 0, 20, 14, 5), dark, 0.9);
        fr.fill(roundBox(1.2, 1.2, 18.8, 12.8, 4), light, 1);
        fr.fill(roundBox(1.2, 7.5, 18.8, 12.8, 4), mix(light, dark, 0.2), 1);
        for (double x : {8.5, 11.5}) fr.line(x, 3.5, x, 10.5, 1, dark, 0.9);
        // An arrow pointing out of each side, its tip 2.2 px in from the edge.
        for (const auto& arrow : {std::pair{2.2, 1}, std::pair{17.8, -1}})
            fr.fill(
                [tip = arrow.first, dir = arrow.second](double x, double y) {
                    const double along = (x - tip) * dir;  // 0 at the tip, growing towards the ridges
                    return std::min(3.4 - along, along - std::abs(y - 7)) + 0.5;
                },
                dark, 1);
        // The marker: a pointer down as wide as its box, light with a dark edge.
        const auto pointer = [](double grow) {
            return [=](double x, double y) { return std::min(y, 3 * (1 - y / 6) - std::abs(x - 23)) + grow; };
        };
        fr.fill(pointer(0.5), dark, 0.95);
        fr.fill(pointer(-0.4), light, 1);
        return;
    }
    for (double pair : {0.0, 160.0}) {
        fr.fill(roundBox(pair + 1, 68, pair + 99, 78, 5), light, 0.6);
        fr.fill(roundBox(pair + 2, 69, pair + 98, 77, 4), dark, 0.9);
        for (double x : {pair + 10, pair + 90}) fr.disc(x, 73, 1.6, light, 0.7);
        const double a = pair + 10, b = pair + 90;
        fr.line(a, 3.5, b, 3.5, 2.8, dark, 0.75);
        fr.line(a, 3.5, b, 3.5, 1.3, light, 0.9);
        for (double x : {a, b}) {
            fr.line(x, 1, x, 4, 2.8, dark, 0.75);
            fr.line(x, 1, x, 4, 1.3, light, 0.95);
        }
    }
}

// The adrenaline strip of high flow: a row of flame tongues of colour 0 with cores of colour 1
// over a glowing base; each tongue's height flickers from frame to frame, the frames loop.
void adrenaline(Frame& fr, const Sheet& s, int f) {
    const double w = s.fw, h = s.fh, phase = 2 * std::numbers::pi * f / std::max(1, s.frames);
    const Rgb outer = rgbOf(s.colours[0]), core = rgbOf(s.colours[1 % s.colours.size()]);
    const double spacing = h * 0.8;
    const int tongues = static_cast<int>(w / spacing) + 1;
    fr.fill([=](double, double y) { return std::clamp(y - (h - 4), 0.0, 1.0); }, outer, 0.9);
    for (int layer = 0; layer < 2; ++layer) {
        const double scale = layer == 0 ? 1.0 : 0.6, half = spacing * (layer == 0 ? 0.7 : 0.4);
        for (int k = 0; k < tongues; ++k) {
            const double cx = (k + 0.5) * spacing + (k % 2 ? 1.0 : -1.0) * std::sin(phase + k) * 1.2;
            const double top = h * (1 - scale * (0.72 + 0.28 * std::sin(phase * 2 + k * 2.3)));
            fr.fill(
                [=](double x, double y) {
                    if (y < top) return 0.0;
                    double t = (y - top) / (h - top);
                    return (half * std::pow(t, 1.4) - std::abs(x - cx)) + 0.5;
                },
                layer == 0 ? outer : core, 0.95);
        }
    }
}

// A dancer's portrait (frame = dancer): head and shoulders in the dark over a disc of the
// dancer's colour, with a light rim.
void portrait(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 1;
    const Rgb c = rgbOf(s.colours[static_cast<std::size_t>(f) % s.colours.size()]);
    fr.disc(cx, cy, R, mix(c, kWhite, 0.6), 1);
    fr.disc(cx, cy, R - 1.5, c, 1);
    const Rgb dark = mix(c, kBlack, 0.75);
    fr.fill(
        [=](double x, double y) {
            double dx = (x - cx) / (R * 0.78), dy = (y - (cy + R * 0.95)) / (R * 0.62);
            double inDisc = R - 1.5 - std::hypot(x - cx, y - cy) + 0.5;
            return std::min((1 - std::hypot(dx, dy)) * R * 0.6 + 0.5, inDisc);
        },
        dark, 1);
    fr.disc(cx, cy - R * 0.18, R * 0.36, dark, 1);
}

// A dancer's face (frame = dancer, four colours a frame: the backing, skin, hair and shirt):
// head and shoulders in the dancer's own colours over a disc of his colour, with a light rim.
void face(Frame& fr, const Sheet& s, int f) {
    const double cx = s.fw / 2.0, cy = s.fh / 2.0, R = std::min(s.fw, s.fh) / 2.0 - 1;
    auto colour = [&](int k) {
        return rgbOf(s.colours[static_cast<std::size_t>(f * 4 + k) % s.colours.size()]);
    };
    const Rgb back = colour(0), skin = colour(1), hair = colour(2), shirt = colour(3);
    const Rgb line = mix(back, kBlack, 0.7);
    fr.disc(cx, cy, R, mix(back, kWhite, 0.6), 1);
    fr.disc(cx, cy, R - 1.5, back, 1);
    auto inDisc = [=](double x, double y) { return R - 1.5 - std::hypot(x - cx, y - cy) + 0.5; };
    auto shoulders = [=](double grow) {
        return [=](double x, double y) {
            double dx = (x - cx) / (R * 0.8 + grow), dy = (y - (cy + R * 0.98)) / (R * 0.62 + grow);
            return std::min((1 - std::hypot(dx, dy)) * R * 0.6 + 0.5, inDisc(x, y));
        };
    };
    fr.fill(shoulders(1.2), line, 1);
    fr.fill(shoulders(0), shirt, 1);
    const double hx = cx, hy = cy - R * 0.14, hr = R * 0.36;
    fr.line(hx, hy + hr * 0.5, hx, cy + R * 0.42, hr * 0.7 + 1.5, line, 1);
    fr.line(hx, hy + hr * 0.5, hx, cy + R * 0.42, hr * 0.7, skin, 1);
    fr.disc(hx, hy, hr + 1.2, line, 1);
    fr.disc(hx, hy, hr, skin, 1);
    fr.fill(
        [=](double x, double y) {
            double top = (hy - hr * 0.25) - y;
            return std::min(hr + 1.2 - std::hypot(x - hx, y - hy) + 0.5, top + 0.5);
        },
        hair, 1);
    const double eye = std::max(0.8, R * 0.05);
    fr.disc(hx - hr * 0.38, hy + hr * 0.1, eye, line, 1);
    fr.disc(hx + hr * 0.38, hy + hr * 0.1, eye, line, 1);
}

// The world map's backdrop: a sea (colour 0) with faint parallels, and an island of land (colour
// 1) on a sandy coast (colour 2) under each location button of the world map (menus/menu.layout,
// relative to the backdrop) with its name below, some of them joined.
void worldMap(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh;
    const Rgb sea = rgbOf(s.colours[0]), land = rgbOf(s.colours[1 % s.colours.size()]),
              sand = rgbOf(s.colours[2 % s.colours.size()]);
    struct Blob {
        double x, y, r;
    };
    std::vector<Blob> blobs;
    // The buttons' centres on the 400 x 220 backdrop; each island is a few overlapping discs.
    const double places[][2] = {{56, 56}, {136, 96}, {216, 66}, {276, 126}, {336, 76}, {96, 166}, {356, 176}};
    const double sx = w / 400, sy = h / 220;
    int k = 0;
    for (const auto& p : places) {
        const double x = p[0] * sx, y = p[1] * sy;
        for (int j = 0; j < 5; ++j, ++k) {
            double a = k * 2.39996, d = (j == 0 ? 0 : 12 + 8 * (k % 3)) * sx;
            blobs.push_back(
                {x + d * std::cos(a), y + 10 * sy + d * 0.6 * std::sin(a), (18 + 5 * (k % 4)) * sx});
        }
    }
    // Bridges of land between neighbours.
    blobs.push_back({96 * sx, 80 * sy, 18 * sx});
    blobs.push_back({306 * sx, 104 * sy, 16 * sx});
    // Every island, with its coast and shallows, stays inside the frame.
    const double margin = 9 * sx;
    for (Blob& b : blobs)
        b.r = std::min({b.r, b.x - margin, w - margin - b.x, b.y - margin, h - margin - b.y});
    std::erase_if(blobs, [](const Blob& b) { return b.r < 3; });
    // A strip of land under each name (25 below the button's centre), as wide as its longest name
    // in the six languages and rounded at its ends, so no name runs out over the sea.
    struct Strip {
        double x0, x1, y, r;
    };
    std::vector<Strip> strips;
    const double nameHalf[] = {38, 40, 30, 48, 35, 48, 34};
    for (int i = 0; i < 7; ++i) {
        const double y = (places[i][1] + 25) * sy, r = std::min(12 * sy, h - margin - y);
        strips.push_back({std::max(margin + r, (places[i][0] - nameHalf[i] + 8) * sx),
                          std::min(w - margin - r, (places[i][0] + nameHalf[i] - 8) * sx), y, r});
    }
    auto cover = [=](double grow) {
        return [=](double x, double y) {
            double best = -1e9;
            for (const Blob& b : blobs) best = std::max(best, b.r + grow - std::hypot(x - b.x, y - b.y));
            for (const Strip& b : strips)
                best = std::max(best, b.r + grow - std::hypot(std::max({0.0, b.x0 - x, x - b.x1}), y - b.y));
            return best + 0.5;
        };
    };
    for (int band = 0; band < 11; ++band) {
        double y0 = h * band / 11, y1 = h * (band + 1) / 11;
        fr.fill([=](double, double y) { return y >= y0 && y < y1 ? 1.0 : 0.0; },
                mix(sea, kBlack, 0.05 * band), 1);
    }
    for (int k2 = 1; k2 < 5; ++k2) {
        double y0 = h * k2 / 5;
        fr.fill([=](double, double y) { return 0.6 - std::abs(y - y0); }, mix(sea, kWhite, 0.3), 0.5);
    }
    fr.fill(cover(6), mix(sea, kWhite, 0.25), 0.5);
    fr.fill(cover(2.5), sand, 1);
    fr.fill(cover(0), land, 1);
    fr.fill(cover(-9), mix(land, kBlack, 0.18), 0.6);
    fr.fill(
        [=](double x, double y) {
            double d = std::min({x, y, w - x, h - y});
            return 2.5 - d;
        },
        mix(sand, kWhite, 0.3), 1);
}

// The menus' backdrop, a dark empty stage: a gradient from colour 0 at the top to colour 1 at
// the bottom, faint beams of colour 2 from above and the floor's edge. Dark throughout, so the
// menus' words and panels read over it.
void backdrop(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, floorY = h * 0.78;
    const Rgb top = rgbOf(s.colours[0]), bottom = rgbOf(s.colours[1 % s.colours.size()]),
              beam = rgbOf(s.colours[2 % s.colours.size()]);
    for (int band = 0; band < 16; ++band) {
        double y0 = h * band / 16, y1 = h * (band + 1) / 16;
        fr.fill([=](double, double y) { return y >= y0 && y < y1 ? 1.0 : 0.0; },
                mix(top, bottom, band / 15.0), 1);
    }
    for (int k = 0; k < 4; ++k) {
        const double x0 = w * (0.14 + 0.24 * k), tilt = (k % 2 ? 1 : -1) * w * 0.06;
        fr.fill(
            [=](double x, double y) {
                if (y > floorY) return 0.0;
                double t = y / floorY, cx = x0 + tilt * t, half = w * (0.02 + 0.07 * t);
                return std::clamp(1 - std::abs(x - cx) / half, 0.0, 1.0) * (1 - 0.5 * t);
            },
            beam, 0.16);
        fr.fill(
            [=](double x, double y) {
                double dx = (x - (x0 + tilt)) / (w * 0.1), dy = (y - floorY) / (h * 0.035);
                return std::clamp(1 - std::hypot(dx, dy), 0.0, 1.0);
            },
            beam, 0.1);
    }
    fr.fill([=](double, double y) { return 0.8 - std::abs(y - floorY); }, beam, 0.12);
}

// A dark card with rounded corners and a rim of colour `rim`, inset by `inset` pixels.
void card(Frame& fr, double w, double h, double radius, Rgb rim, Rgb body, double alpha) {
    auto shape = [=](double inset) {
        return [=](double x, double y) {
            double dx = std::max({inset + radius - x, x - (w - inset - radius), 0.0});
            double dy = std::max({inset + radius - y, y - (h - inset - radius), 0.0});
            return radius + 0.5 - std::hypot(dx, dy);
        };
    };
    fr.fill(shape(0), rim, alpha);
    fr.fill(shape(2), body, alpha);
}

// A five-pointed star of outer radius r at (cx, cy), one point up.
void star(Frame& fr, double cx, double cy, double r, Rgb c, double alpha) {
    // The distance to the edge from a point to its neighbouring notch, folded into one tenth.
    const double step = std::numbers::pi / 5, inner = r * 0.4;
    const double px = 0, py = r, nx = inner * std::sin(step), ny = inner * std::cos(step);
    const double ex = nx - px, ey = ny - py, len = std::hypot(ex, ey);
    fr.fill(
        [=](double x, double y) {
            double a = std::atan2(x - cx, cy - y), d = std::hypot(x - cx, y - cy);
            double k = std::fmod(std::abs(a) + step, 2 * step) - step;  // -step..step around a point
            double qx = d * std::sin(std::abs(k)), qy = d * std::cos(k);
            return ((qx - px) * ey - (qy - py) * ex) / len + 0.5;
        },
        c, alpha);
}

// The battle result after a medal: a medal on its ribbon between rays of light, on a dark card
// with a rim of the medal's colour (colour 0).
void verdictMedal(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, cx = w / 2, cy = h * 0.58, r = h * 0.3;
    const Rgb gold = rgbOf(s.colours[0]), ribbon = rgbOf(s.colours[1 % s.colours.size()]);
    card(fr, w, h, 10, gold, rgbOf(0xFF141828), 0.85);
    for (int k = 0; k < 12; ++k) {
        double a = k * std::numbers::pi / 6 + std::numbers::pi / 12;
        fr.line(cx + r * 1.25 * std::cos(a), cy + r * 1.25 * std::sin(a) * 0.8, cx + r * 2.1 * std::cos(a),
                cy + r * 2.1 * std::sin(a) * 0.8, 3, mix(gold, kWhite, 0.4), 0.8);
    }
    fr.line(cx - r * 0.55, h * 0.1, cx, cy, r * 0.5, ribbon, 1);
    fr.line(cx + r * 0.55, h * 0.1, cx, cy, r * 0.5, mix(ribbon, kBlack, 0.25), 1);
    fr.disc(cx, cy, r + 1.5, mix(gold, kBlack, 0.5), 1);
    fr.disc(cx, cy, r, gold, 1);
    fr.ring(cx, cy, r * 0.78, 1.5, mix(gold, kWhite, 0.5), 0.9);
    star(fr, cx, cy, r * 0.6, mix(gold, kWhite, 0.75), 1);
}

// The battle result without a medal: the medal's place left empty, a dashed ring on its faded
// ribbon, on a dark card with a grey rim (colour 0).
void verdictNone(Frame& fr, const Sheet& s, int) {
    const double w = s.fw, h = s.fh, cx = w / 2, cy = h * 0.58, r = h * 0.3;
    const Rgb grey = rgbOf(s.colours[0]);
    card(fr, w, h, 10, grey, rgbOf(0xFF141828), 0.85);
    fr.line(cx - r * 0.55, h * 0.1, cx, cy, r * 0.5, mix(grey, kBlack, 0.4), 0.8);
    fr.line(cx + r * 0.55, h * 0.1, cx, cy, r * 0.5, mix(grey, kBlack, 0.55), 0.8);
    fr.disc(cx, cy, r, rgbOf(0xFF141828), 1);
    for (int k = 0; k < 12; ++k) {
        double a0 = k * std::numbers::pi / 6, a1 = a0 + std::numbers::pi / 10;
        fr.line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 3,
                grey, 1);
    }
}
}  // namespace

bool isHudArtStyle(const std::string& style) {
    return style == "burst" || style == "early" || style == "late" || style == "falsetap" ||
           style == "perfect" || style == "earlyhit" || style == "latehit" || style == "holdcard" ||
           style == "slidecard" || style == "missed" || style == "badge" || style == "still" ||
           style == "hint" || style == "adrenaline" || style == "portrait" || style == "verdict" ||
           style == "noverdict" || style == "face" || style == "worldmap" || style == "backdrop" ||
           style == "lanebutton" || style == "dragknob" || style == "flow";
}

std::vector<uint32_t> hudArtPixels(const std::string& style, int frames, int fw, int fh, int perRow,
                                   const std::vector<uint32_t>& colours) {
    const Sheet s{frames, fw, fh, colours};
    const int rows = (frames + perRow - 1) / perRow, w = fw * std::min(frames, perRow), h = fh * rows;
    std::vector<uint32_t> px(static_cast<std::size_t>(w) * h, 0);
    for (int f = 0; f < frames; ++f) {
        Frame fr(fw, fh);
        if (style == "burst") burst(fr, s, f);
        if (style == "early") timingMark(fr, s, f, -1);
        if (style == "late") timingMark(fr, s, f, 1);
        if (style == "perfect") perfect(fr, s, f);
        if (style == "earlyhit") timingMark(fr, s, f, -1, true);
        if (style == "latehit") timingMark(fr, s, f, 1, true);
        if (style == "holdcard") holdCard(fr, s, f);
        if (style == "slidecard") slideCard(fr, s, f);
        if (style == "falsetap") falseTap(fr, s, f);
        if (style == "missed") missedTap(fr, s, f);
        if (style == "badge") badge(fr, s, f);
        if (style == "still") still(fr, s, f);
        if (style == "hint") hint(fr, s, f);
        if (style == "adrenaline") adrenaline(fr, s, f);
        if (style == "portrait") portrait(fr, s, f);
        if (style == "verdict") verdictMedal(fr, s, f);
        if (style == "noverdict") verdictNone(fr, s, f);
        if (style == "face") face(fr, s, f);
        if (style == "worldmap") worldMap(fr, s, f);
        if (style == "backdrop") backdrop(fr, s, f);
        if (style == "lanebutton") laneButton(fr, s, f);
        if (style == "dragknob") dragKnob(fr, s, f);
        if (style == "flow") flow(fr, s, f);
        fr.copyTo(px, w, (f % perRow) * fw, (f / perRow) * fh);
    }
    return px;
}

}  // namespace respack
