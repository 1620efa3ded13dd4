// Random drawing calls with random clips and translations, many reaching past the buffer: every
// changed pixel lies inside the clip in force, and a guard band behind the buffer stays intact.
// (Under the sanitizer build a write before the buffer is caught as well.)
#include <random>

#include "GraphicsFixture.h"
#include "base/Arith.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/MIDP20Graphics.h"
#include "platform/Graphics.h"

using core::graphics::IGXGraphics;
using core::graphics::IntGraphics;
using core::graphics::MIDP20Graphics;
using namespace gfxtest;

namespace {

// Two graphics, one on an int array and one on an image, each receive 20000 random calls from the
// same generator of operations. Before a call the test copies the pixels and works out the box
// that may change; afterwards it looks at each pixel that differs and requires it to lie in that
// box. The box has to be taken first, because the call itself may move the clip or the
// translation. State is carried from step to step, so clips and translations pile up in mixed
// orders, with a reset every 500 steps.
constexpr int W = 23, H = 17, GUARD = 64;
// Sits behind the last pixel; a change to it shows a write past the end of the drawing area.
constexpr int32_t GUARD_VALUE = 0x5EADBEEF;

class RandomDrawingTest : public GraphicsTest {
  protected:
    // The fixed seed makes a failing step repeatable with the same build. C++ leaves the order in
    // which call arguments are evaluated open, so another compiler may hand the same numbers to
    // different parameters.
    std::mt19937 rng{20240611};
    unsigned lastOp = 0;

    // Mostly -30 to 50, which straddles the 23 x 17 target. One draw in sixteen each goes to the
    // three lowest ints, the three highest, and -1000 to 1000, so that sums of coordinates and
    // sizes reach the overflow cases.
    int coord() {
        switch (rng() % 16) {
            case 0:
                return INT32_MIN + static_cast<int>(rng() % 3);
            case 1:
                return INT32_MAX - static_cast<int>(rng() % 3);
            case 2:
                return static_cast<int>(rng() % 2001) - 1000;
            default:
                return static_cast<int>(rng() % 81) - 30;
        }
    }
    // Mostly 0 to 39. One draw in twelve each gives the largest int, a value from -9 to 0, and one
    // up to 4999, so empty, negative and overflowing extents all occur.
    int size() {
        switch (rng() % 12) {
            case 0:
                return INT32_MAX;
            case 1:
                // The cast comes before the minus sign because the generator's values are
                // unsigned; negating first would wrap to a huge number.
                return -static_cast<int>(rng() % 10);
            case 2:
                return static_cast<int>(rng() % 5000);
            default:
                return static_cast<int>(rng() % 40);
        }
    }
    // Covers each combination of the low seven bits, including contradictory ones.
    int anchor() { return static_cast<int>(rng() % 128); }

    void SetUp() override {
        GraphicsTest::SetUp();
        // Every third diagonal has alpha 0, so image copies meet skipped pixels in the middle of a
        // row as well as at its ends.
        putInts(400, 13, 9,
                [](int x, int y) { return (x + y) % 3 == 0 ? 0x00123456u : 0xFF000000u | (y << 8) | x; });
        putInts(401, 7, 30, [](int x, int y) { return 0x80000000u | (y << 8) | x; });
        putImage(402, 11, 6, [](int x, int y) { return 0xFF00FF00u | x; });
        // The rows are chosen to be awkward: a reference point outside its frame, (-5, 40), and in
        // the last row frames of 100 x 100 on a sheet of 13 x 9 with no frames per row.
        putSprites(2169, {{400, 6, 2, 3, 4, 3, 3},
                          {401, 10, -5, 40, 7, 3, 1},
                          {402, 4, 0, 0, 5, 6, 2},
                          {400, 3, 0, 0, 100, 100, 0}});
    }

    // One random call on g; returns false when it only changed state.
    template <class G>
    void randomCall(G& g) {
        // Kept in a field so that a failed assertion can name the operation; 18 and 19 have no
        // case of their own and fall to the default.
        lastOp = rng() % 20;
        switch (lastOp) {
            case 0:
                g.setClip(coord(), coord(), size(), size());
                break;
            case 1:
                // The push goes first because clipRect starts from the saved clip. Pushes and pops
                // come up equally often, so both ends of the stack can be run into.
                g.pushClip();
                g.clipRect(coord(), coord(), size(), size());
                break;
            case 2:
                g.popClip();
                break;
            case 3:
                // The remainder keeps each relative step within -49 to 49; the extreme shifts come
                // from setTranslation below.
                g.translate(coord() % 50, coord() % 50);
                break;
            case 4:
                g.pushTranslation();
                g.setTranslation(coord(), coord());
                break;
            case 5:
                g.popTranslation();
                break;
            case 6:
                g.setColor(static_cast<int32_t>(rng()));
                break;
            case 7:
                g.fillRect(coord(), coord(), size(), size());
                break;
            case 8:
                g.drawRect(coord(), coord(), size(), size());
                break;
            case 9:
            case 10:
                g.drawLine(coord(), coord(), coord(), coord());
                break;
            case 11:
                // Numbers run from 400 to 403, and SetUp fills only the first three, so drawing an
                // image that was not set up is part of the mix.
                g.drawImage(400 + static_cast<int>(rng() % 4), coord(), coord());
                break;
            case 12:
                g.drawImageAligned(400 + static_cast<int>(rng() % 4), coord(), coord(), anchor());
                break;
            case 13:
                g.drawImageRegion(400 + static_cast<int>(rng() % 4), coord(), coord(), coord(), coord(),
                                  size(), size());
                break;
            case 14:
                // Sprites run from -1 to 3 for a table of four rows, and frames from -11 to 11,
                // since a remainder keeps the sign of its left operand.
                g.drawSprite(static_cast<int>(rng() % 5) - 1, coord(), coord(), coord() % 12);
                break;
            case 15:
                g.drawSpriteAligned(static_cast<int>(rng() % 5), coord(), coord(), coord() % 12, anchor());
                break;
            case 16:
                g.drawImageAlignedRotated(400 + static_cast<int>(rng() % 3), coord(), coord(), anchor(),
                                          coord());
                break;
            case 17:
                g.flushInternals();
                break;
            default:
                // Values are kept small, corners within -29 to 29, so that a good share of the
                // calls really paints something.
                g.fillRect(coord() % 30, coord() % 30, size() % 30, size() % 30);
                break;
        }
    }

    // The pixels a graphics may change now: its clip moved into target coordinates, cut to it.
    static IntGraphics::Box allowed(IGXGraphics& g) {
        const core::Rect& c = *g.getClip();
        // The sums are formed in 64 bits, so a clip edge near the int limits does not wrap to the
        // other side. An empty clip gives a box that contains no pixel.
        int64_t tx = g.getTranslation()->x, ty = g.getTranslation()->y;
        return {std::max<int64_t>(0, c.left + tx), std::max<int64_t>(0, c.top + ty),
                std::min<int64_t>(W, c.right + tx), std::min<int64_t>(H, c.bottom + ty)};
    }
};

}  // namespace

TEST_F(RandomDrawingTest, IntGraphicsWritesOnlyInsideItsClipAndBuffer) {
    auto px = core::newArray<int32_t>(W * H + GUARD);
    for (int i = W * H; i < W * H + GUARD; ++i) (*px)[i] = GUARD_VALUE;
    IntGraphics g(W, H, px);
    std::vector<int32_t> before;
    for (int step = 0; step < 20000; ++step) {
        if (step % 500 == 0) {
            g.setClip(-5, -5, W + 10, H + 10);  // now and then a clip past every edge
            g.setTranslation(0, 0);
        }
        before.assign(px->begin(), px->end());
        // Taken before the call: a drawing call works under this clip, and a call that changes the
        // clip must not paint at all.
        IntGraphics::Box ok = allowed(g);
        randomCall(g);
        for (int i = 0; i < W * H; ++i) {
            // Only differences count; a pixel repainted with the value it already had goes
            // unnoticed.
            if ((*px)[i] == before[i]) continue;
            int x = i % W, y = i / W;
            ASSERT_TRUE(x >= ok.left && x < ok.right && y >= ok.top && y < ok.bottom)
                << "step " << step << " call " << lastOp << " changed (" << x << ", " << y
                << ") outside the clip";
        }
        // Checked after each step, so the step reported is the one that did the damage.
        for (int i = W * H; i < W * H + GUARD; ++i) ASSERT_EQ((*px)[i], GUARD_VALUE) << "step " << step;
    }
}

TEST_F(RandomDrawingTest, DeviceGraphicsWritesOnlyInsideItsClip) {
    auto screen = platform::Image::createImage(W, H);
    MIDP20Graphics g;
    g.setGraphics(screen->getGraphics());
    std::vector<uint32_t> before;
    for (int step = 0; step < 20000; ++step) {
        if (step % 500 == 0) {
            g.flushInternals();
            g.setClip(-5, -5, W + 10, H + 10);
            g.setTranslation(0, 0);
        }
        before.assign(screen->pixels(), screen->pixels() + W * H);
        // The context holds the clip in target coordinates; while no edge has wrapped around
        // the int range it is the graphics' own clip, cut to the target.
        platform::Graphics& ctx = *g.getGraphics();
        // (32-bit sums: the context answers its clip relative to the translation, wrapped.)
        int64_t cx = core::arith::add(ctx.getClipX(), ctx.getTranslateX());
        int64_t cy = core::arith::add(ctx.getClipY(), ctx.getTranslateY());
        // This box comes from the device context itself and is the one the pixels are checked
        // against, even where the graphics' own clip has wrapped.
        IntGraphics::Box ok{cx, cy, cx + ctx.getClipWidth(), cy + ctx.getClipHeight()};
        const core::Rect& c = *g.getClip();
        // With both values below 2^29 in size, edge plus translation stays below 2^30 and cannot
        // leave the int range, so the two clips can be compared.
        auto small = [](int64_t v) { return v > -(1 << 29) && v < (1 << 29); };
        if (small(c.left) && small(c.right) && small(c.top) && small(c.bottom) &&
            small(g.getTranslation()->x) && small(g.getTranslation()->y) && !ok.empty()) {
            // The context's clip may be smaller than the graphics' own clip but must not reach
            // beyond it on any side.
            IntGraphics::Box own = allowed(g);
            ASSERT_TRUE(ok.left >= own.left && ok.right <= own.right && ok.top >= own.top &&
                        ok.bottom <= own.bottom)
                << "step " << step << ": the context's clip left the graphics' clip";
        }
        randomCall(g);
        for (int i = 0; i < W * H; ++i) {
            if (screen->pixels()[i] == before[i]) continue;
            int x = i % W, y = i / W;
            ASSERT_TRUE(x >= ok.left && x < ok.right && y >= ok.top && y < ok.bottom)
                << "step " << step << " call " << lastOp << " changed (" << x << ", " << y
                << ") outside the clip";
        }
    }
}
