// Sprites from a sprite table and a sheet written by the resource writer and loaded from a pack:
// the pixel-buffer graphics copies frames from the int array sheet, the device graphics cuts
// them out of an off-screen image sheet.
#include "GraphicsFixture.h"
#include "Pack.h"
#include "core/graphics/IntGraphics.h"
#include "core/graphics/MIDP20Graphics.h"
#include "platform/Graphics.h"
#include "support/ResourceFolder.h"

using core::graphics::IGXGraphics;
using core::graphics::IntGraphics;
using core::graphics::MIDP20Graphics;
using namespace gfxtest;

namespace {

constexpr int SPRITE_TABLE = 2169;
constexpr int SHEET = 500;  // a 24 x 16 int array: cell (c, r) of 8 x 8 filled with colour 0xFF0000cr

uint32_t cellColour(int x, int y) { return 0xFF000000u | ((x / 8) << 4) | (y / 8); }

class PackedSpriteTest : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        setUpGraphicsStatics();
        core::RM::reset();
        respack::Pack pack;
        std::vector<int32_t> sheet(24 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) sheet[y * 24 + x] = static_cast<int32_t>(cellColour(x, y));
        sheet[0] = 0x00FFFFFF;  // one transparent pixel in frame 0
        pack.put(SHEET, respack::Entry::intTable(24, 16, sheet));
        // Sprite 0: 6 frames of 8 x 8, 3 per row, reference (4, 8). Sprite 1: the same sheet as
        // 2 frames of 24 x 8 stacked, reference (0, 0).
        pack.put(SPRITE_TABLE,
                 respack::Entry::shortTable(7, 2, {SHEET, 6, 4, 8, 8, 8, 3, SHEET, 2, 0, 0, 24, 8, 1}));
        write(pack);
        ASSERT_GT(loadAll(), 0);
        ASSERT_FALSE(core::RM::hasLoadFailed());
        core::RM::initSprites(SPRITE_TABLE);
        ASSERT_TRUE(core::RM::getSpriteCache());
    }
};

}  // namespace

TEST_F(PackedSpriteTest, PixelBufferCopiesFramesFromTheSheet) {
    IntGraphics g(40, 30);
    g.drawSprite(0, 10, 20, 4);  // column 1, row 1 of the sheet; frame's top-left at (6, 12)
    EXPECT_EQ(changed(*g.getBuffer(), 40, 30), box(6, 12, 8, 8));
    EXPECT_EQ(static_cast<uint32_t>((*g.getBuffer())[12 * 40 + 6]), 0xFF000011u);

    IntGraphics h(40, 30);
    h.drawSprite(0, 4, 8, 0);  // frame 0 at (0, 0), its transparent pixel skipped
    EXPECT_EQ(changed(*h.getBuffer(), 40, 30).size(), 63u);
    EXPECT_EQ((*h.getBuffer())[0], 0);

    IntGraphics a(40, 30);
    a.drawSpriteAligned(1, 30, 20, 1, IGXGraphics::RIGHT | IGXGraphics::VCENTER);  // (6, 16), second row
    EXPECT_EQ(changed(*a.getBuffer(), 40, 30), box(6, 16, 24, 8));
    EXPECT_EQ(static_cast<uint32_t>((*a.getBuffer())[16 * 40 + 29]), 0xFF000021u);

    // With a clip and a translation the frame is cut where the clip ends.
    IntGraphics c(40, 30);
    c.translate(5, 5);
    c.setClip(0, 0, 8, 8);
    c.drawSprite(0, 8, 12, 5);  // frame at (4, 4) in user space, (9, 9) on the buffer
    EXPECT_EQ(changed(*c.getBuffer(), 40, 30), box(9, 9, 4, 4));
}

TEST_F(PackedSpriteTest, DeviceGraphicsCutsFramesOutOfAnImageSheet) {
    auto screen = platform::Image::createImage(40, 30);
    MIDP20Graphics g;
    g.setGraphics(screen->getGraphics());
    // The sheet as an off-screen image, drawn from the int array; the sprite table points at it.
    int sheetImage = g.createImage(-1, 24, 16);
    ASSERT_GE(sheetImage, 2926);
    g.getImageGraphics(sheetImage)->drawImage(SHEET, 0, 0);
    auto cache = core::RM::getSpriteCache();
    (*cache)[0] = static_cast<int16_t>(sheetImage);
    g.drawSprite(0, 10, 20, 5);  // column 2, row 1
    EXPECT_EQ(changed(*screen), box(6, 12, 8, 8));
    EXPECT_EQ(screen->getPixel(6, 12), 0xFF000021u);
    EXPECT_EQ(edges(g.getGraphics()->getClipX(), g.getGraphics()->getClipY(), g.getGraphics()->getClipWidth(),
                    g.getGraphics()->getClipHeight()),
              edges(0, 0, 40, 30));
}
