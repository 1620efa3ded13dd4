/*
 * Feeds small resource texts to the content parser and checks both outcomes: the integer cells
 * that a good text resolves to, and the message that a bad one raises. Both tests go through one
 * helper that parses and then resolves. The error test wraps that helper to turn a thrown
 * ContentError into a string, so a text that is wrongly accepted shows up as an empty string.
 */
#include <gtest/gtest.h>

#include "ContentSource.h"

using namespace respack;

namespace {
ContentSet parsed(const std::string& text) {
    ContentSet set;
    // The name given here is the prefix the expected messages start with, as in "t.res:3:".
    set.parse(text, "t.res");
    set.resolve();
    return set;
}
std::string errorOf(const std::string& text) {
    try {
        parsed(text);
    } catch (const ContentError& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(ContentSource, ResolvesNamesConstantsWordsAndRows) {
    auto set = parsed(
        "const KEY_UP = -1\n"
        "const CHEAT_ON = 3\n"
        "table keys 2796 int32 subpack=0\n"
        "  columns code bits orient\n"
        "  up: KEY_UP 0x102 0x1D   # a comment\n"
        "  0xFF000000 A(CHEAT_ON, 5) C(4,-2)\n"
        "  up A2(18, 2047, 0) none\n"
        "end\n"
        "table other 10 int16\n"
        "  columns ref\n"
        "  R(keys)\n"
        "  keys\n"
        "end\n");
    ASSERT_EQ(set.tables.size(), 2u);
    const auto& k = set.tables[0];
    EXPECT_EQ(k.placement.kind, Placement::SubPack);
    EXPECT_EQ(k.placement.subPack, 0);
    // Cells run row after row. A packs its second argument above ten bits, so A(CHEAT_ON, 5) is 3
    // + 5 * 1024 = 5123. In C(4,-2) the negative argument keeps its sign bits, giving -2044. A
    // bare row label gives its row index, so "up" is 0, and "none" is -1.
    std::vector<int32_t> want = {-1,
                                 0x102,
                                 0x1D,
                                 static_cast<int32_t>(0xFF000000u),
                                 3 | (5 << 10),
                                 static_cast<int32_t>(4u | (0xFFFFFFFEu << 10)),
                                 0,
                                 18 | (2047 << 10),
                                 -1};
    EXPECT_EQ(k.cells, want);
    // R(keys) and the bare table name both become the table's resource id.
    EXPECT_EQ(set.tables[1].cells, (std::vector<int32_t>{2796, 2796}));
}

TEST(ContentSource, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"table a 1 int32\n columns x\n R(missing)\nend\n",
         "t.res:3: reference to missing resource 'missing'"},
        {"table a 1 int32\n columns x y\n 1\nend\n", "t.res:3: row has 1 values"},
        {"table a 1 int8\n columns x\n 200\nend\n", "t.res:3: value 200 does not fit"},
        {"table a 2926 int32\n", "t.res:1: resource id must be 0 to 2925"},
        {"table a 1 int32\n columns x\n 1\nend\ntable b 1 int32\n columns x\nend\n",
         "t.res:5: resource id 1 already used"},
        {"table a 1 int32\n columns x\n", "t.res:1: table 'a' has no 'end'"},
        {"table a 1 int32\n columns x\n A(1024)\nend\n", "t.res:3: action or condition id must be 0 to 1023"},
        {"table a 0 int32 subpack=0\n columns x\n 1\nend\n", "t.res:1: sub-pack 0 needs id 0"},
        {"table v 5 int32\n columns x\n 1\nend\ntable m 6 sizemap\n columns w h r\n 320 480 R(v)\nend\n",
         "t.res:7: a version must be an own-file resource"},
        {"frobnicate\n", "t.res:1: unknown directive 'frobnicate'"},
    };
    for (const auto& c : cases) {
        std::string err = errorOf(c.text);
        // A substring match, so a message may go on after the expected part.
        EXPECT_NE(err.find(c.want), std::string::npos) << "got: " << err << "\nwant: " << c.want;
    }
}
