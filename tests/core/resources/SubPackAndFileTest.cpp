// Resources outside the start-up load: sub-packs under the one-resident rule and files of their
// own, with unload, reload and streams over one resource.
#include <gtest/gtest.h>

#include "Entry.h"
#include "Pack.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "support/ResourceFolder.h"

using core::RM;
using respack::Entry;

namespace {

uint16_t word(int id) { return static_cast<uint16_t>((*RM::resTypes)[id]); }
std::vector<int32_t> ints(int id) {
    auto a = RM::getInts(id);
    return a ? a->vec() : std::vector<int32_t>{};
}

class SubPacks : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        respack::Pack pack;
        pack.putInSubPack(0, 50, Entry::intTable(1, 1, {500}));
        pack.putInSubPack(3, 100, Entry::intTable(2, 1, {1000, 1001}));
        pack.putInSubPack(3, 101, Entry::byteTable(1, 1, {101}));
        pack.putInSubPack(5, 200, Entry::intTable(1, 2, {2000, 2001}));
        pack.putInSubPack(5, 201, Entry::intTable(1, 1, {2010}));
        pack.putInSubPack(7, 300, Entry::intTable(1, 1, {3000}));
        pack.setSubPackIndexInPack(7, false);
        write(pack);
        // As the menus start: sub-pack 0 first, then the start-up load.
        RM::preloadPack(0);
        ASSERT_GE(loadAll(), 0);
        ASSERT_TRUE(RM::isLoaded());
    }
};

}  // namespace

TEST_F(SubPacks, OneSubPackResidentBesidesThePreloadedOnes) {
    EXPECT_EQ(ints(50), std::vector<int32_t>{500});  // sub-pack 0 stayed resident
    EXPECT_EQ(word(100), 0x4003);
    EXPECT_EQ(word(200), 0x4005);
    EXPECT_EQ(RM::currentSubPack, -1);

    EXPECT_EQ(RM::getValue(100, 0, 1), 1001);
    EXPECT_EQ(RM::currentSubPack, 3);
    EXPECT_EQ(RM::getType(101), 2);
    EXPECT_TRUE(RM::isLoaded(101));

    // A member of 5: the members of 3 lose data, width and height and are packed again.
    EXPECT_EQ(RM::getValue(200, 1, 0), 2001);
    EXPECT_EQ(RM::currentSubPack, 5);
    for (int id : {100, 101}) {
        EXPECT_FALSE(RM::isLoaded(id));
        EXPECT_EQ(word(id), 0x4003);
        EXPECT_EQ(static_cast<uint16_t>((*RM::resWidths)[id]), 0);
        EXPECT_EQ(static_cast<uint16_t>((*RM::resHeights)[id]), 0);
    }
    EXPECT_EQ(RM::getWidth(201), 1);

    // Back to 3: 5 goes, 3 comes.
    EXPECT_EQ(ints(100), (std::vector<int32_t>{1000, 1001}));
    EXPECT_EQ(RM::currentSubPack, 3);
    EXPECT_EQ(word(200), 0x4005);

    // Sub-pack 7 has no index in the pack: it loads on access, never takes part in the rule.
    EXPECT_EQ(ints(300), std::vector<int32_t>{3000});
    EXPECT_EQ(RM::currentSubPack, 3);
    EXPECT_EQ(ints(201), std::vector<int32_t>{2010});
    EXPECT_EQ(RM::currentSubPack, 5);
    EXPECT_TRUE(RM::isLoaded(300));
    EXPECT_TRUE(RM::isLoaded(50));
    EXPECT_TRUE(logLines.empty()) << logLines.front();
}

TEST_F(SubPacks, MissingOrDamagedSubPackLeavesMembersPackedAndIsReportedOnce) {
    removeFile("g5.bin");
    EXPECT_EQ(RM::getValue(200, 0, 0), 0);
    EXPECT_EQ(RM::getValue(201, 0, 0), 0);
    EXPECT_EQ(RM::getInts(200), nullptr);
    EXPECT_EQ(word(200), 0x4005);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "sub-pack " + dir + "/g5.bin: missing; its resources stay unloaded");
    EXPECT_EQ(RM::getSubPackError(5), "sub-pack " + dir + "/g5.bin: missing");

    // Cut inside its second member: the first stays resident, the second is left empty (type
    // word 0), and any after it stay packed.
    std::vector<uint8_t> g3 = readFile("g3.bin");
    writeFile("g3.bin", {g3.begin(), g3.end() - 2});
    logLines.clear();
    EXPECT_EQ(ints(100), (std::vector<int32_t>{1000, 1001}));
    EXPECT_EQ(RM::getBytes(101), nullptr);
    EXPECT_EQ(word(101), 0);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("sub-pack " + dir + "/g3.bin: resource 101 at offset 20: "), std::string::npos)
        << logLines[0];
    // Not read again: the damage is reported once however often its members are asked for.
    EXPECT_TRUE(RM::hasSubPackFailed(3));
    EXPECT_EQ(RM::getBytes(101), nullptr);
    EXPECT_EQ(RM::getValue(101, 0, 0), 0);
    EXPECT_EQ(logLines.size(), 1u);
}

// The pack places 101 in sub-pack 3, but g3.bin was written without it. The parameter: whether
// sub-pack 3 is resident (through member 100) when 101 is first asked for.
class AbsentMember : public SubPacks, public ::testing::WithParamInterface<bool> {};

TEST_P(AbsentMember, ReportedOnceAndTheSubPackNotReadAgain) {
    respack::Pack older;
    older.putInSubPack(3, 100, Entry::intTable(2, 1, {1000, 1001}));
    writeFile("g3.bin", older.buildSubPack(3));

    // A change to a member shows whether the sub-pack was read again.
    auto mark = [] {
        EXPECT_EQ(RM::getValue(100, 0, 1), 1001);
        RM::setValue(100, 0, 1, 7);
    };
    if (GetParam()) mark();
    EXPECT_EQ(RM::getValue(101, 0, 0), 0);
    EXPECT_EQ(RM::currentSubPack, 3);
    const std::vector<std::string> report{"sub-pack " + dir +
                                          "/g3.bin: holds no resource 101; it stays unloaded"};
    EXPECT_EQ(logLines, report);
    if (!GetParam()) mark();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(RM::getBytes(101), nullptr);
        EXPECT_EQ(RM::getValue(101, 0), 0);
        EXPECT_EQ(RM::getValue(101, 0, 0), 0);
        EXPECT_EQ(RM::getWidth(101), 0);
        EXPECT_EQ(RM::getLink(101, 0, 0), -1);
    }
    EXPECT_EQ(RM::getValue(100, 0, 1), 7);
    EXPECT_EQ(word(101), 0x4003);

    // Nor after a swap: asking for 101 leaves sub-pack 5 resident.
    EXPECT_EQ(RM::getValue(200, 0, 0), 2000);
    EXPECT_EQ(RM::getValue(101, 0, 0), 0);
    EXPECT_EQ(RM::currentSubPack, 5);
    EXPECT_TRUE(RM::isLoaded(200));
    EXPECT_EQ(logLines, report);
}

INSTANTIATE_TEST_SUITE_P(SubPacks, AbsentMember, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SubPackResident" : "SubPackNotRead"; });

TEST_F(SubPacks, SubPackIndexCannotOverwriteATable) {
    // A pack word naming sub-pack 50, whose slot holds a table of sub-pack 0.
    (*RM::resTypes)[400] = static_cast<int16_t>(0x4000 | 50);
    writeFile("g50.bin", {0, 0});
    EXPECT_EQ(RM::getValue(400, 0, 0), 0);
    EXPECT_EQ(ints(50), std::vector<int32_t>{500});
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines[0].find("not the sub-pack's index"), std::string::npos) << logLines[0];
}

namespace {

class OwnFiles : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        respack::Pack pack;
        pack.putOwnFile(10, Entry::intTable(2, 2, {1, 2, 3, 4}));
        pack.putOwnFile(11, Entry::byteBlock({9, 8, 7, 6}).plain());
        pack.putOwnFile(12, Entry::byteBlock(std::vector<uint8_t>(400, 5)));  // packed
        pack.putOwnFile(13, Entry::intTable(1, 1, {13}));
        write(pack);
        ASSERT_GE(loadAll(), 0);
    }
};

}  // namespace

TEST_F(OwnFiles, ReadOnAccessAgainAfterUnload) {
    EXPECT_TRUE(RM::isExternal(10));
    EXPECT_FALSE(RM::isLoaded(10));
    EXPECT_EQ(word(10), 0x8004);
    EXPECT_EQ(RM::getType(10), 4);
    EXPECT_EQ(RM::getValue(10, 1, 0), 3);  // width learnt from the file on the first read
    EXPECT_EQ(RM::getWidth(10), 2);
    RM::unload(10);
    EXPECT_FALSE(RM::isLoaded(10));
    EXPECT_EQ(RM::getWidth(10), 2);
    EXPECT_EQ(ints(10), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(word(10), 0x8004);
    EXPECT_FALSE(RM::isExternal(-1));

    // load (id) of a resident slot reads nothing.
    removeFile("r10.bin");
    RM::load(10);
    EXPECT_TRUE(RM::isLoaded(10));
    RM::unload(10);
    EXPECT_EQ(RM::get(10).index(), 0u);  // gone: null, and tried again on the next access
    EXPECT_EQ(RM::get(10).index(), 0u);  // asked again: still reported once
    EXPECT_EQ(logLines, std::vector<std::string>{"resource file " + dir + "/r10.bin: missing"});
    writeFile("r10.bin", Entry::intTable(1, 1, {77}).encode());
    EXPECT_EQ(ints(10), std::vector<int32_t>{77});
    EXPECT_EQ(logLines.size(), 1u);

    // Cut: nothing of it is taken, and it too is named once however often it is asked for.
    RM::unload(10);
    const std::vector<uint8_t> whole = Entry::intTable(2, 1, {5, 6}).encode();
    writeFile("r10.bin", {whole.begin(), whole.end() - 1});
    EXPECT_EQ(RM::get(10).index(), 0u);
    EXPECT_EQ(RM::getValue(10, 0, 0), 0);
    EXPECT_EQ(ints(10), std::vector<int32_t>{});
    ASSERT_EQ(logLines.size(), 2u);
    const std::string cut = "resource file " + dir + "/r10.bin: resource 10 at offset ";
    EXPECT_EQ(logLines[1].compare(0, cut.size(), cut), 0) << logLines[1];
}

TEST_F(OwnFiles, ReloadKeepsItsDataWhenTheFileIsGoneOrDamaged) {
    EXPECT_EQ(ints(13), std::vector<int32_t>{13});
    RM::setValue(13, 0, 0, 99);
    const std::vector<uint8_t> good = readFile("r13.bin");

    removeFile("r13.bin");
    RM::reload(13);
    EXPECT_EQ(ints(13), std::vector<int32_t>{99});

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"cut in the payload", {good.begin(), good.end() - 1}},
        {"cut in the header", {good.begin(), good.begin() + 4}},
        {"empty file", {}},
        {"bytes after the entry",
         [&] {
             auto b = good;
             b.push_back(1);
             return b;
         }()},
        {"header larger than the file",
         [] {
             auto b = Entry::intTable(3, 3, std::vector<int32_t>(9, 1)).plain().encode();
             b.resize(10);
             return b;
         }()},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        writeFile("r13.bin", c.bytes);
        RM::reload(13);
        EXPECT_EQ(ints(13), std::vector<int32_t>{99});
        EXPECT_EQ(RM::getWidth(13), 1);
        EXPECT_EQ(RM::getHeight(13), 1);
        EXPECT_EQ(logLines.size(), 1u);
    }
    writeFile("r13.bin", Entry::intTable(2, 1, {5, 6}).encode());
    RM::reload(13);
    EXPECT_EQ(ints(13), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(RM::getValue(13, 0, 1), 6);  // the value cache follows the new array
    EXPECT_EQ(word(13), 0x8004);
}

TEST_F(OwnFiles, DataInputOverOneResource) {
    // Not resident: the stored payload right after the type word and header.
    auto in = RM::getDataInput(11);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->readInt(), 0x09080706);
    EXPECT_FALSE(RM::isLoaded(11));
    // A packed payload comes out unpacked.
    in = RM::getDataInput(12);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->available(), 400);
    EXPECT_EQ(in->readByte(), 5);
    // Resident: over the slot's bytes.
    RM::load(11);
    RM::getBytes(11)->operator[](0) = 1;
    EXPECT_EQ(RM::getDataInput(11)->readByte(), 1);
    // Neither resident nor a file: no stream.
    EXPECT_EQ(RM::getDataInput(400), nullptr);
    EXPECT_EQ(RM::getDataInput(-3), nullptr);
    EXPECT_EQ(RM::getDataInput(10)->readInt(), 1);  // an int table is read raw from its file
}

TEST(ResourceNames, FileNames) {
    RM::reset();
    EXPECT_EQ(RM::getResfileName(1234), u"/r1234.bin");
    EXPECT_EQ(RM::getResfileName(7, u".ogg"), u"/r7.ogg");
    EXPECT_EQ(RM::getSubPackfileName(3), u"/g3.bin");
    EXPECT_EQ(RM::getChunkfileName(0), u"/c0.bin");
    EXPECT_EQ(RM::RESPACK, u"/res.bin");
}
