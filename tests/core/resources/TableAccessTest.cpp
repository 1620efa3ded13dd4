// Reading resources: typed cells with their signedness, the value cache, trees and searches in
// tables, run-time slots, sprites and images, and screen-size choices.
#include <gtest/gtest.h>

#include "Entry.h"
#include "Pack.h"
#include "core/resources/RM.h"
#include "platform/Image.h"
#include "support/ResourceFolder.h"

using core::RM;
using respack::Entry;

namespace {

class Tables : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        respack::Pack pack;
        pack.put(1, Entry::byteTable(2, 1, {0xFF, 0x80}));
        pack.put(2, Entry::byteTable(2, 1, {0xFF, 0x80}, true));
        pack.put(3, Entry::shortTable(2, 1, {-1, -32768}));
        pack.put(4, Entry::shortTable(2, 1, {-1, -32768}, true));
        pack.put(5, Entry::intTable(2, 1, {-1, INT32_MIN}));
        // A tree: row, first child (column 1), next sibling (column 2).
        pack.put(6, Entry::intTable(3, 5,
                                    {0, 1, -1, /**/ 1, -1, 2, /**/ 2, 4, 3, /**/ 3, -1, -1, /**/ 4, -1, -1}));
        pack.put(7, Entry::intTable(3, 3, {0, 1, -1, 1, -1, 2, 2, -1, 1}));  // siblings 1 -> 2 -> 1 loop
        pack.put(8, Entry::shortTable(2, 3, {10, 11, 20, 21, 30, 21}));
        pack.put(9, Entry::intTable(2, 0, {}));
        pack.put(12, Entry::packIndex({1, 2}));
        pack.putOwnFile(13, Entry::intTable(3, 2, {1, 2, 3, 4, 5, 6}));
        write(pack);
        ASSERT_GE(loadAll(), 0);
    }
};

}  // namespace

TEST_F(Tables, EveryTableTypeReadsWithItsSignedness) {
    struct Case {
        int id, column, want;
    } cases[] = {
        {1, 0, -1},    {1, 1, -128},       // signed 8-bit
        {2, 0, 255},   {2, 1, 128},        // unsigned 8-bit
        {3, 0, -1},    {3, 1, -32768},     // signed 16-bit
        {4, 0, 65535}, {4, 1, 32768},      // unsigned 16-bit
        {5, 0, -1},    {5, 1, INT32_MIN},  // 32-bit
        {12, 0, 0},    {12, 1, 0},         // a pack index is no table
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RM::getValue(c.id, 0, c.column), c.want) << c.id << "," << c.column;
        EXPECT_EQ(RM::getValue(c.id, c.column), c.want) << c.id << "," << c.column;
    }
    // The signed and unsigned getters hand out the same array.
    EXPECT_EQ(RM::getBytes(2), RM::getUBytes(2));
    EXPECT_EQ(RM::getShorts(4), RM::getUShorts(4));
    EXPECT_EQ(RM::getInts(3), nullptr);
    EXPECT_EQ(RM::getShorts(5), nullptr);
}

TEST_F(Tables, WritesKeepTheLowBitsOfTheResidentCopy) {
    RM::setValue(1, 0, 0, 300);
    EXPECT_EQ(RM::getValue(1, 0, 0), 44);
    RM::setValue(2, 0, 1, -1);
    EXPECT_EQ(RM::getValue(2, 0, 1), 255);
    RM::setValue(4, 1, 0x12345);
    EXPECT_EQ(RM::getValue(4, 0, 1), 0x2345);
    RM::setValue(5, 0, 1, 7);
    EXPECT_EQ(RM::getValue(5, 1), 7);
    RM::setValue(12, 0, 0, 5);  // no table form: nothing written
    EXPECT_EQ((*RM::getShorts(12))[0], 1);
    // Alternating reads of two tables refresh the cache each time.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(RM::getValue(8, 2, 0), 30);
        EXPECT_EQ(RM::getValue(5, 0, 0), -1);
    }
    // A reload of the pack entry's data is not written back: an own-file table read again
    // comes back as stored.
    RM::setValue(13, 1, 2, 60);
    EXPECT_EQ(RM::getValue(13, 1, 2), 60);
    RM::unload(13);
    EXPECT_EQ(RM::getValue(13, 1, 2), 6);
}

TEST_F(Tables, CellsOutsideATableReadZeroAndAreNotWritten) {
    struct Case {
        int id, row, column;
    } cases[] = {
        {5, 1, 0},    {5, -1, 0},    {5, 0, -3},
        {8, 3, 0},    {9, 0, 0},     {-1, 0, 0},
        {2933, 0, 0}, {99999, 0, 0}, {5, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RM::getValue(c.id, c.row, c.column), 0) << c.id << " " << c.row << " " << c.column;
        RM::setValue(c.id, c.row, c.column, 1);
    }
    EXPECT_EQ(RM::getValue(5, 7), 0);
    EXPECT_EQ(RM::getInts(5)->vec(), (std::vector<int32_t>{-1, INT32_MIN}));
    EXPECT_FALSE(logLines.empty());
    // Before any table exists.
    RM::reset();
    EXPECT_EQ(RM::getValue(5, 0, 0), 0);
    EXPECT_EQ(RM::getLink(5, 0, 0), -1);
    EXPECT_EQ(RM::getType(5), 0);
}

TEST_F(Tables, TreesAndLinks) {
    EXPECT_EQ(RM::getNumChildren(6, 0), 3);  // 1, 2, 3
    EXPECT_EQ(RM::getNumChildren(6, 2), 1);  // 4
    EXPECT_EQ(RM::getNumChildren(6, 3), 0);
    EXPECT_EQ(RM::getNumChildren(7, 0), 3);  // a loop ends at the table's height
    EXPECT_FALSE(logLines.empty());

    EXPECT_EQ(RM::getLink(8, 1, 21), 1);  // 16-bit, first match
    EXPECT_EQ(RM::getLink(8, 0, 30), 2);
    EXPECT_EQ(RM::getLink(8, 0, 31), -1);
    EXPECT_EQ(RM::getLink(6, 2, 3), 2);    // 32-bit
    EXPECT_EQ(RM::getLink(2, 1, 128), 0);  // cell by cell, unsigned
    EXPECT_EQ(RM::getLink(9, 0, 0), -1);   // height 0
    EXPECT_EQ(RM::getLink(13, 2, 6), 1);   // an own-file table read first
    EXPECT_EQ(RM::getLink(8, 7, 21), -1);  // past the array
    EXPECT_EQ(RM::getLink(8, -1, 10), -1);
    // An own-file table whose file is missing holds no row to find, whatever size the pack gives.
    (*RM::resTypes)[14] = static_cast<int16_t>(RM::FLAG_OWNFILE | 2);  // bytes, read cell by cell
    (*RM::resWidths)[14] = 2;
    (*RM::resHeights)[14] = 50;
    EXPECT_EQ(RM::getLink(14, 0, 0), -1);
    // Nor do rows the size claims past the data: the search stops at the data's end.
    (*RM::resHeights)[1] = 5;
    EXPECT_EQ(RM::getLink(1, 0, 0), -1);
    EXPECT_EQ(RM::getLink(1, 1, -128), 0);
}

TEST_F(Tables, RunTimeSlots) {
    auto image = RM::createImage(4, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RM::addResource(image, 1, 4, 3), 2926);
    EXPECT_EQ(RM::addResource(core::newArray<int32_t>({1}), 4, 1, 1), 2927);
    EXPECT_EQ(RM::getImage(2926), image);
    EXPECT_EQ(RM::getImage(5), nullptr);  // a table is no image
    EXPECT_EQ(RM::getValue(2927, 0, 0), 1);
    RM::setResource(core::newArray<int32_t>({2, 3}), 2927, 4, 2, 1);
    EXPECT_EQ(RM::getValue(2927, 0, 1), 3);  // the cache follows the replaced array
    EXPECT_EQ(RM::addResource(core::ResourceObject{}, 0, 0, 0), 2928);
    for (int k = 2929; k <= 2933; ++k) EXPECT_EQ(RM::addResource(core::ImageRef(), 1, 1, 1), k);
    EXPECT_EQ(RM::addResource(image, 1, 4, 3), -1);  // no ninth dynamic slot
    RM::setResource(image, 2934, 1, 1, 1);           // outside the table: ignored
    EXPECT_FALSE(RM::isLoaded(-1));
    RM::unload(-1);
    RM::unload(2926);
    EXPECT_FALSE(RM::isLoaded(2926));
    EXPECT_EQ(RM::getType(2926), 1);
    EXPECT_EQ(RM::getWidth(2926), 4);
    EXPECT_EQ(RM::getHeight(2926), 3);
}

TEST(Sprites, HandlesKeepFrameAndSpriteBitsAtTheirLimits) {
    struct Case {
        int sprite, frame, wantSprite, wantFrame;
    } cases[] = {
        {3, 2, 3, 2},
        {0, 0, 0, 0},
        {0xFFFF, 0x7FFE, 0xFFFF, 0x7FFE},
        {0xFFFE, 0x7FFF, 0xFFFE, 0x7FFF},
        {(1 << 16) + 1, (1 << 15) + 1, 1, 1},
        {-1, -1, 0xFFFF, 0x7FFF},
    };
    for (const auto& c : cases) {
        int32_t h = RM::encodeSprite(c.sprite, c.frame);
        EXPECT_LT(h, 0);
        EXPECT_EQ(RM::decodeSprite(h), c.wantSprite);
        EXPECT_EQ(RM::decodeSpriteFrame(h), c.wantFrame);
    }
    EXPECT_EQ(static_cast<uint32_t>(RM::encodeSprite(3, 2)), 0x80020003u);
    // Sprite 0xFFFF with frame 0x7FFF would be -1, "no picture".
    EXPECT_EQ(RM::encodeSprite(0xFFFF, 0x7FFF), -1);
}

using SpriteTable = ResourceFolder;

TEST_F(SpriteTable, SizesOfSpritesAndImages) {
    respack::Pack pack;
    std::vector<Entry::Sprite> sprites(4, Entry::Sprite{7, 1, 0, 0, 1, 1, 1});
    sprites[3] = Entry::Sprite{7, 8, 5, 6, 16, 8, 4};  // elements 21 to 27
    pack.put(2169, Entry::spriteTable(sprites));
    pack.put(7, Entry::texture(respack::TEXTURE_RAW, {0, 64, 0, 32, 0, 0}));
    write(pack);
    ASSERT_GE(loadAll(), 0);

    EXPECT_EQ(RM::getSpriteCache(), nullptr);
    EXPECT_EQ(RM::getSpriteWidth(3), 0);  // no table selected yet: 0, logged
    RM::initSprites(2169);
    ASSERT_NE(RM::getSpriteCache(), nullptr);
    EXPECT_EQ(RM::getImgSprWidth(RM::encodeSprite(3, 0)), (*RM::getSpriteCache())[25]);
    EXPECT_EQ(RM::getImgSprWidth(RM::encodeSprite(3, 5)), 16);
    EXPECT_EQ(RM::getImgSprHeight(RM::encodeSprite(3, 5)), 8);
    EXPECT_EQ(RM::getSpriteFrames(3), 8);
    EXPECT_EQ(RM::getSpriteImage(3), 7);
    EXPECT_EQ(RM::getImgSprWidth(7), 64);
    EXPECT_EQ(RM::getImgSprHeight(7), 32);
    // Frame 6 of a sheet 4 frames wide with 16 x 8 frames lies at 32, 8.
    auto cache = RM::getSpriteCache();
    int f = 6, n = (*cache)[27];
    EXPECT_EQ(f % n * RM::getSpriteWidth(3), 32);
    EXPECT_EQ(f / n * RM::getSpriteHeight(3), 8);
    // Sprites beyond the table read 0.
    EXPECT_EQ(RM::getSpriteWidth(4), 0);
    EXPECT_EQ(RM::getImgSprWidth(RM::encodeSprite(9, 0)), 0);
    // The cache keeps its array when the slot is dropped.
    RM::unload(2169);
    EXPECT_EQ(RM::getSpriteWidth(3), 16);
}

namespace {

class ScreenMaps : public ResourceFolder {
  protected:
    void build(const std::vector<Entry::Version>& versions) {
        respack::Pack pack;
        for (const auto& v : versions)
            pack.putOwnFile(
                v.id, Entry::texture(respack::TEXTURE_RAW, {0, static_cast<uint8_t>(v.id - 90), 0, 1, 0, 0}));
        pack.put(20, Entry::screenMap(versions));
        write(pack);
    }
    int chosen() { return RM::getWidth(20) + 90; }  // each version's width tells it apart
};

}  // namespace

TEST_F(ScreenMaps, ChoosesTheVersionThatSuitsTheScreen) {
    build({{320, 480, 100}, {640, 960, 101}, {768, 1024, 102}});
    ASSERT_GE(loadAll(), 0);
    EXPECT_EQ(chosen(), 100);  // 0 x 0: nothing fits, the first triple
    struct Case {
        int w, h, want;
    } cases[] = {
        {640, 960, 101},  {700, 1000, 101}, {300, 400, 100},
        {1024, 768, 100}, {768, 1024, 102}, {4000, 4000, 102},
    };
    for (const auto& c : cases) {
        RM::sScreenWidth = RM::sScreenHeight = -1;  // so that both sides change
        RM::screenSizeChanged(c.w, c.h);
        EXPECT_EQ(chosen(), c.want) << c.w << " x " << c.h;
        EXPECT_TRUE(RM::isLoaded(20));
        EXPECT_FALSE(RM::isLoaded(c.want));  // the data lives in the map's slot only
        EXPECT_EQ(RM::getType(20), respack::TEXTURE_RAW);
    }
    auto triples = core::newArray<int16_t>({100, 100, 1, 50, 50, 2, 50, 50, 3, 90, 90, 4, 120, 80, 5});
    RM::sScreenWidth = 100, RM::sScreenHeight = 100;
    EXPECT_EQ(RM::getScreenSizeMatch(triples), 1);  // an exact match after closer-looking fits
    RM::sScreenWidth = 60, RM::sScreenHeight = 60;
    EXPECT_EQ(RM::getScreenSizeMatch(triples), 2);  // equal distance: the earlier triple
    RM::sScreenWidth = 30000, RM::sScreenHeight = 30000;
    EXPECT_EQ(RM::getScreenSizeMatch(triples), 1);  // large sizes: squares beyond 32 bits
    EXPECT_TRUE(logLines.empty()) << logLines.front();
}

TEST_F(ScreenMaps, ChoosesAgainOnlyWhenBothSidesChange) {
    build({{320, 480, 100}, {480, 320, 101}});
    ASSERT_GE(loadAll(), 0);
    RM::screenSizeChanged(320, 480);
    EXPECT_EQ(chosen(), 100);
    RM::screenSizeChanged(480, 320);
    EXPECT_EQ(chosen(), 101);
    RM::screenSizeChanged(480, 400);  // one side alone changes nothing, not even the size kept
    EXPECT_EQ(RM::sScreenWidth, 480);
    EXPECT_EQ(RM::sScreenHeight, 320);
    EXPECT_EQ(chosen(), 101);
}

TEST_F(ScreenMaps, MapDataDroppedAfterUseIsChosenAgain) {
    build({{320, 480, 100}, {640, 960, 101}});
    ASSERT_GE(loadAll(), 0);
    RM::screenSizeChanged(640, 960);
    ASSERT_NE(RM::getOGLTexture(20), nullptr);
    EXPECT_TRUE(RM::isExternal(20));  // the chosen version's own-file word
    RM::unload(20);                   // as the renderer does after an upload
    EXPECT_NE(RM::getOGLTexture(20), nullptr);
    EXPECT_EQ(chosen(), 101);
    // A version that cannot be read again leaves the map with what it holds.
    removeFile("r101.bin");
    RM::screenSizeChanged(700, 1000);
    EXPECT_EQ(chosen(), 101);
    EXPECT_TRUE(RM::isLoaded(20));
}

// The plain length header holds tables up to 32767 columns; a wider one would take the long form,
// which keeps only the element count, so the writer refuses it.
TEST_F(ResourceFolder, WidestTableRoundTripsAndAWiderOneIsRefused) {
    constexpr int32_t widest = core::pack::HEADER_MAX_WIDTH;
    std::vector<int16_t> cells(static_cast<std::size_t>(widest) * 2);
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<int16_t>(k);
    respack::Pack pack;
    pack.put(1, Entry::shortTable(widest, 2, cells));
    write(pack);
    ASSERT_GE(loadAll(), 0);
    ASSERT_TRUE(RM::isLoaded());
    EXPECT_EQ(RM::getWidth(1), widest);
    EXPECT_EQ(RM::getHeight(1), 2);
    EXPECT_EQ(RM::getValue(1, 1, widest - 1), static_cast<int16_t>(2 * widest - 1));

    for (int32_t columns : {widest + 1, 0xFFFF}) {
        try {
            Entry::shortTable(columns, 1, std::vector<int16_t>(static_cast<std::size_t>(columns)));
            ADD_FAILURE() << columns << " columns accepted";
        } catch (const respack::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "table of " + std::to_string(columns) + " columns: a table has at most 32767");
        }
    }
}
