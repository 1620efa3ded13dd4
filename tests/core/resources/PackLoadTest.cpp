// The resource pack: entry formats, the step loader over a whole writer-built pack, and the error
// state that a missing, cut or damaged pack ends in.
#include <gtest/gtest.h>

#include <random>

#include "Entry.h"
#include "Pack.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/Files.h"
#include "support/ResourceFolder.h"

using core::RM;
using respack::Entry;

namespace {

std::shared_ptr<platform::DataInputStream> streamOf(const std::vector<uint8_t>& b) {
    return std::make_shared<platform::DataInputStream>(std::make_shared<platform::ByteArrayInputStream>(b));
}

// Feeds encoded entries to the entry reader, as the pack would.
void feed(platform::DataInputStream& in, int32_t id) { RM::load(in, id, in.readUnsignedShort()); }

template <class T>
std::vector<T> values(const core::ArrayRef<T>& a) {
    return a ? a->vec() : std::vector<T>{};
}

std::vector<int8_t> signedBytes(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// A varied entry for every id: every payload kind, plain and packed, small and past 64 KiB.
Entry entryFor(int id, std::mt19937& rng) {
    auto randomBytes = [&](std::size_t n, int spread) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(rng() % spread);
        return v;
    };
    const int cols = 1 + static_cast<int>(rng() % 6);
    const int rows = static_cast<int>(rng() % 12);
    Entry e;
    switch (id % 13) {
        case 0:
            e = Entry::byteTable(cols, rows, randomBytes(cols * rows, 256));
            break;
        case 1:
            e = Entry::byteTable(cols, rows, randomBytes(cols * rows, 3), true);
            break;
        case 2: {
            std::vector<int16_t> v(cols * rows);
            for (auto& x : v) x = static_cast<int16_t>(rng());
            e = Entry::shortTable(cols, rows, v, id % 2 == 0);
            break;
        }
        case 3: {
            std::vector<int32_t> v(cols * rows);
            for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<int32_t>(k % 5 == 0 ? rng() : k);
            e = Entry::intTable(cols, rows, v);
            break;
        }
        case 4: {
            auto block = randomBytes(16 + rng() % 64, 4);
            block[0] = 0;
            block[1] = static_cast<uint8_t>(id % 200);
            block[2] = 0x81;
            block[3] = 0x02;
            e = Entry::texture(id % 2 ? respack::TEXTURE_RAW : respack::TEXTURE_COMPRESSED, block);
            break;
        }
        case 5:
            e = Entry::sizedBlock(id % 3 == 0 ? respack::TEXTURE_PVR : respack::SIZED_BYTES, 64 + id % 7,
                                  32768 + id, randomBytes(rng() % 40, 256));
            break;
        case 6:
            e = Entry::empty(respack::EMPTY);
            break;
        case 7:
            e = Entry::empty(respack::IMAGE);
            break;
        case 8:
            e = Entry::empty(7);
            break;
        case 9:
            e = Entry::packIndex({static_cast<int16_t>(id), 3, -1});
            break;
        case 10:
            e = Entry::byteBlock(id % 130 == 10 ? randomBytes(70000, 2) : randomBytes(rng() % 100, 256));
            break;
        case 11: {
            std::vector<int32_t> v(cols * rows, -7);
            e = Entry::intTable(cols, rows, v);
            break;
        }
        default:
            e = Entry::byteTable(1, 0, {});
            break;
    }
    if (id % 4 == 1) e.plain();
    return e;
}

void expectSlotEquals(int id, const Entry& e) {
    SCOPED_TRACE("resource " + std::to_string(id));
    EXPECT_EQ(RM::getType(id), e.code);
    switch (respack::layoutOf(e.code)) {
        case respack::Layout::Bytes:
            EXPECT_EQ(values(RM::getBytes(id)), signedBytes(e.bytes));
            EXPECT_EQ(RM::getWidth(id), e.bytes.size() > 0xFFFF ? 0x8000 | (e.bytes.size() >> 16) : e.width);
            EXPECT_EQ(RM::getHeight(id), e.bytes.size() > 0xFFFF ? (e.bytes.size() & 0xFFFF) : e.height);
            break;
        case respack::Layout::Shorts:
            EXPECT_EQ(values(RM::getShorts(id)), e.shorts);
            EXPECT_EQ(RM::getWidth(id), e.width);
            EXPECT_EQ(RM::getHeight(id), e.height);
            break;
        case respack::Layout::Ints:
            EXPECT_EQ(values(RM::getInts(id)), e.ints);
            EXPECT_EQ(RM::getWidth(id), e.width);
            EXPECT_EQ(RM::getHeight(id), e.height);
            break;
        case respack::Layout::Texture:
            EXPECT_EQ(values(RM::getOGLTexture(id)), signedBytes(e.bytes));
            EXPECT_EQ(RM::getWidth(id), (e.bytes[0] << 8) | e.bytes[1]);
            EXPECT_EQ(RM::getHeight(id), (e.bytes[2] << 8) | e.bytes[3]);
            break;
        case respack::Layout::Sized:
            EXPECT_EQ(values(RM::getBytes(id)), signedBytes(e.bytes));
            EXPECT_EQ(RM::getWidth(id), e.width);
            EXPECT_EQ(RM::getHeight(id), e.height);
            break;
        case respack::Layout::PackIndex:
            EXPECT_EQ(values(RM::getShorts(id)), e.shorts);
            EXPECT_EQ(RM::getWidth(id), 1);
            EXPECT_EQ(RM::getHeight(id), static_cast<int>(e.shorts.size()));
            break;
        default:
            EXPECT_FALSE(RM::isLoaded(id));
            EXPECT_EQ(RM::getWidth(id), 0);
            EXPECT_EQ(RM::getHeight(id), 0);
            break;
    }
}

}  // namespace

using PackLoad = ResourceFolder;

TEST_F(PackLoad, WholePackLoadsStepByStepAndReadsBackEqual) {
    std::mt19937 rng(7);
    respack::Pack pack;
    std::vector<Entry> entries;
    for (int id = 0; id < respack::Pack::PACK_IDS; ++id) {
        entries.push_back(entryFor(id, rng));
        pack.put(id, entries.back());
    }
    write(pack);

    // One step opens the pack, then one entry per step.
    ASSERT_TRUE(RM::load());
    EXPECT_EQ(RM::numResources, 2926);
    for (int id = 0; id < 2926; ++id) {
        EXPECT_FALSE(RM::isLoaded());
        ASSERT_EQ(RM::currentLoading, id);
        ASSERT_TRUE(RM::load()) << "step for resource " << id;
    }
    EXPECT_TRUE(RM::isLoaded());
    EXPECT_FALSE(RM::load());
    EXPECT_FALSE(RM::load());
    EXPECT_FALSE(RM::hasLoadFailed());
    EXPECT_TRUE(logLines.empty()) << logLines.front();
    for (int id = 0; id < 2926; ++id) expectSlotEquals(id, entries[id]);
}

TEST_F(PackLoad, EntryFormats) {
    RM::initialize();
    // Code 2 with header 3 x 2: six bytes, width 3, height 2; a code-1 entry consumes only its
    // word, so the next entry follows at once.
    auto in = streamOf({0x00, 0x02, 0x00, 0x03, 0x00, 0x02, 1, 2, 3, 4, 5, 0xFF, 0x00, 0x01, 0x00, 0x00});
    feed(*in, 10);
    EXPECT_EQ(values(RM::getBytes(10)), (std::vector<int8_t>{1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(RM::getWidth(10), 3);
    EXPECT_EQ(RM::getHeight(10), 2);
    feed(*in, 11);
    EXPECT_EQ(RM::getType(11), 1);
    feed(*in, 12);
    EXPECT_EQ(RM::getType(12), 0);
    EXPECT_EQ(in->available(), 0);

    // Code 21 with L = 10: width, height, then 6 data bytes.
    in = streamOf({0x00, 0x15, 0x00, 0x01, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x80, 9, 8, 7, 6, 5, 4});
    feed(*in, 20);
    EXPECT_EQ(RM::getWidth(20), 256);
    EXPECT_EQ(RM::getHeight(20), 128);
    EXPECT_EQ(values(RM::getBytes(20)), (std::vector<int8_t>{9, 8, 7, 6, 5, 4}));

    // Codes 12 and 27 with the LZ flag are read plainly.
    in = streamOf({0x20, 0x0C, 0x00, 0x02, 0x00, 0x05, 0xFF, 0xFF});
    feed(*in, 30);
    EXPECT_EQ(values(RM::getShorts(30)), (std::vector<int16_t>{5, -1}));
    EXPECT_EQ(RM::getType(30), 12);

    // A second entry for a slot keeps its type word and replaces the data.
    auto second = Entry::intTable(1, 1, {42}).encode();
    in = streamOf(second);
    feed(*in, 10);
    EXPECT_EQ(RM::getType(10), 2);
    EXPECT_EQ(RM::getValue(10, 0), 0);  // read as the kept code's byte form: no byte array any more
    EXPECT_EQ(values(RM::getInts(10)), (std::vector<int32_t>{42}));

    // The sub-pack flag: a slot with data keeps everything; an empty slot takes the word only.
    in = streamOf({0x40, 0x03, 0x40, 0x03});
    feed(*in, 10);
    EXPECT_EQ(values(RM::getInts(10)), (std::vector<int32_t>{42}));
    EXPECT_EQ(RM::resTypes->operator[](10), 2);
    feed(*in, 40);
    EXPECT_EQ(static_cast<uint16_t>((*RM::resTypes)[40]), 0x4003);
    EXPECT_FALSE(RM::isLoaded(40));
}

TEST_F(PackLoad, LengthHeaders) {
    struct Case {
        int16_t w, h;
        int32_t n;
    } cases[] = {
        {3, 2, 6},
        {-32768, 5, 5},
        {-32767, 0, 65536},
        {2, -1, 2 * 65535},
        {0x7FFF, -1, 0x7FFF * 65535},
        {-1, -1, 0x7FFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(RM::decodeHeaderLength(c.w, c.h), c.n) << c.w << " " << c.h;
    // The writer picks the 31-bit form when the plain one cannot say the count.
    respack::ByteWriter w;
    respack::writeLengthHeader(w, 70000, 1, 70000);
    auto in = streamOf(w.bytes());
    EXPECT_EQ(RM::readHeader(*in), 70000);
}

TEST_F(PackLoad, GetBytesStopsAtTheEnd) {
    auto in = streamOf({1, 2, 3});
    auto dst = core::newArray<int8_t>(5);
    EXPECT_EQ(RM::getBytes(*in, dst), 3);
    EXPECT_EQ(RM::getBytes(*in, dst, 2, 2), 2);
}

namespace {

// A small pack whose first entries carry payloads of every kind, the rest empty.
respack::Pack smallPack(int count = respack::Pack::PACK_IDS) {
    respack::Pack pack(count);
    pack.put(0, Entry::intTable(2, 3, {1, 2, 3, 4, 5, 6}).plain());
    pack.put(1, Entry::byteBlock(std::vector<uint8_t>(300, 7)));  // packed
    pack.put(2, Entry::shortTable(1, 4, {1, -1, 2, -2}));
    pack.put(3, Entry::sizedBlock(respack::SIZED_BYTES, 3, 4, {1, 2, 3}));
    pack.put(4, Entry::texture(respack::TEXTURE_RAW, std::vector<uint8_t>(40, 1)));
    pack.put(5, Entry::packIndex({7, 8}));
    return pack;
}

}  // namespace

// The failure is left to the caller to report, with the file as the resources folder names it.
TEST_F(PackLoad, MissingPackFailsOnce) {
    EXPECT_FALSE(RM::load());
    EXPECT_FALSE(RM::load());
    EXPECT_TRUE(RM::hasLoadFailed());
    EXPECT_FALSE(RM::isLoaded());
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(RM::getLoadError(), "resources folder " + dir + " holds no resource pack");

    // With sub-pack 0 there, the folder holds a pack whose main file is gone.
    RM::reset();
    writeFile("g0.bin", {0, 0});
    EXPECT_FALSE(RM::load());
    EXPECT_EQ(RM::getLoadError(), "resource pack " + dir + "/res.bin: missing");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(PackLoad, CutPacksEndInTheErrorStateNamingResourceAndOffset) {
    const std::vector<uint8_t> whole = smallPack().buildPack();
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < 600 && k < whole.size(); ++k) cuts.push_back(k);
    for (std::size_t k = 600; k < whole.size(); k += 37) cuts.push_back(k);
    cuts.push_back(whole.size() - 1);
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        RM::reset();
        logLines.clear();
        writeFile("res.bin", std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        ASSERT_GE(loadAll(3000), 0);
        EXPECT_TRUE(RM::hasLoadFailed());
        EXPECT_FALSE(RM::isLoaded());
        EXPECT_FALSE(RM::load());
        EXPECT_TRUE(logLines.empty());
        const std::string error = RM::getLoadError();
        EXPECT_EQ(error.find("resource pack " + dir + "/res.bin: "), 0u) << error;
        EXPECT_NE(error.find("offset"), std::string::npos) << error;
        if (cut >= 2) {
            std::string want = "resource " + std::to_string(RM::currentLoading) + " at offset ";
            EXPECT_NE(error.find(want), std::string::npos) << error;
        }
    }
}

TEST_F(PackLoad, DamagedTooLongAndTooShortPacksEndInTheErrorState) {
    const std::vector<uint8_t> whole = smallPack().buildPack();
    auto withByte = [&](std::size_t at, uint8_t v) {
        auto b = whole;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> trailing = whole;
    trailing.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"too many entries", smallPack(2927).buildPack(), "entry count 2927 at offset 0, expected 2926"},
        {"too few entries", smallPack(2925).buildPack(), "entry count 2925 at offset 0, expected 2926"},
        {"negative count", withByte(0, 0x80), "entry count -32658 at offset 0"},
        {"bytes after the last entry", trailing, "1 bytes after resource 2925, at offset"},
        {"huge header", withByte(4, 0x7F), "resource 0 at offset 2: payload of"},
        {"plain entry marked packed", withByte(2, 0x20), "resource 0 at offset 2: LZ block"},
        // Table 1's 300 bytes come from a block of a few bytes; a header claiming 2^24 of them is
        // refused on the block's sizes, before the array is made.
        {"packed claim beyond its block", withByte(2 + 30 + 2, 0x01),
         "resource 1 at offset 32: LZ block: packed size"},
        // The data part is read as plain bytes; the entries after it no longer line up and the pack
        // runs out before its last entry.
        {"packed entry marked plain", withByte(2 + 30, 0x00), "end of stream"},
        {"empty pack file", {}, "entry count at offset 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RM::reset();
        logLines.clear();
        writeFile("res.bin", c.bytes);
        ASSERT_GE(loadAll(3000), 0);
        EXPECT_TRUE(RM::hasLoadFailed());
        EXPECT_FALSE(RM::isLoaded());
        EXPECT_TRUE(logLines.empty());
        EXPECT_NE(RM::getLoadError().find(c.message), std::string::npos) << RM::getLoadError();
    }
}

TEST(ResourceFiles, NamesStayInsideTheResourceFolder) {
    platform::Files::setResourceRoot("/data/res");
    EXPECT_EQ(platform::Files::resourcePath("/res.bin"), "/data/res/res.bin");
    EXPECT_EQ(platform::Files::resourcePath("/sub/r1.bin"), "/data/res/sub/r1.bin");
    for (const std::string& bad : std::vector<std::string>{"/../x", "/a/../../x", "..", "//etc/passwd", "",
                                                           "/", std::string("/r1.bin\0x", 9)})
        EXPECT_FALSE(platform::Files::resourcePath(bad)) << bad;
    EXPECT_EQ(platform::Files::openResource(core::String(u"/r1.bin\0", 8)), nullptr);
}
