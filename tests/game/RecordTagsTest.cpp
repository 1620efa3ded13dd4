// The tagged sections behind the progress rows and the saved level's stage, as their one writer
// writes them and their one reader reads them back: what it stops before, what it refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/RecordTags.h"

namespace {

using game::RecordTags;
using Bytes = std::vector<uint8_t>;

// Each word becomes four bytes, highest first, so words({2}) gives 00 00 00 02. The cases below
// rely on this order to match the layout the readers expect.
Bytes words(std::initializer_list<uint32_t> ws) {
    Bytes b;
    for (uint32_t w : ws)
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(w >> shift));
    return b;
}

}  // namespace

TEST(RecordTags, WhatIsWrittenReadsBackAndNothingIsWrittenForNothing) {
    RecordTags::Progress p;
    EXPECT_TRUE(RecordTags::write(p).empty()) << "an earlier game's record, as it was";
    p.cheatedLevels = 0x5;
    // Bit 40 does not fit in 32 bits, so the value comes back only if both halves of the mask are
    // written and read in the same order.
    p.cheatedAchievements = int64_t{1} << 40;
    p.levelEnds = 7;
    // Bits 0 and 6: the lowest location and the highest one accepted, since 0x80 is refused in the
    // next test.
    p.pendingPosts = 0x41;
    const Bytes pb = RecordTags::write(p);
    RecordTags::Progress back;
    // The return value is the number of bytes consumed; equal to the size, it shows that no
    // section was left unread.
    ASSERT_EQ(RecordTags::read(pb.data(), pb.size(), back), pb.size());
    EXPECT_EQ(back.cheatedLevels, 0x5);
    EXPECT_EQ(back.cheatedAchievements, int64_t{1} << 40);
    EXPECT_EQ(back.levelEnds, 7);
    EXPECT_EQ(back.pendingPosts, 0x41);

    for (const bool cheated : {false, true})
        for (const bool finished : {false, true}) {
            SCOPED_TRACE(std::to_string(cheated) + std::to_string(finished));
            const RecordTags::SavedLevel s{cheated, 3, finished};
            // This word is no tag, so findAtEnd has to step over it and return 4, the offset where
            // the tags begin.
            Bytes record = words({2});  // the stage's last word, a dancer
            const Bytes tags = RecordTags::write(s);
            record.insert(record.end(), tags.begin(), tags.end());
            RecordTags::SavedLevel read, found;
            ASSERT_EQ(RecordTags::read(tags.data(), tags.size(), read), tags.size());
            EXPECT_EQ(RecordTags::findAtEnd(record.data(), record.size(), found), 4u);
            for (const RecordTags::SavedLevel& r : {read, found}) {
                EXPECT_EQ(r.cheated, cheated);
                EXPECT_EQ(r.levelEnds, 3);
                EXPECT_EQ(r.finished, finished);
            }
        }
}

TEST(RecordTags, AReaderStopsBeforeAnUnknownTagAndRefusesAKnownOneCutShortOrOutOfRange) {
    const uint32_t ends = RecordTags::LEVEL_ENDS, posts = RecordTags::PENDING_POSTS,
                   cheated = RecordTags::CHEATED;
    const struct Case {
        const char* name;
        Bytes bytes;
        std::size_t read;     // bytes read by both readers when nothing is wrong
        const char* refused;  // otherwise the progress reader's words
    } cases[] = {
        {"nothing", {}, 0, nullptr},
        {"a later game's tag behind the count", words({ends, 4, 0x58585858, 1}), 8, nullptr},
        {"a count cut short",
         [&] {
             // Five bytes: the tag is whole, but only one of the four bytes of its count follows.
             Bytes b = words({ends});
             b.push_back(0);
             return b;
         }(),
         0, "level ends cut short"},
        {"a tag cut short", {0x45, 0x4E}, 0, "a tag cut short"},
        {"a negative count", words({ends, 0xFFFFFFFF}), 0, "level ends -1"},
        {"a location past the last", words({posts, 0x80}), 0, "pending posts 128"},
        {"what a cheat earned cut short", words({cheated, 1, 0}), 0, "cheated achievements cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTags::Progress p;
        if (c.refused) {
            try {
                RecordTags::read(c.bytes.data(), c.bytes.size(), p);
                // Reached only when read returns instead of throwing.
                ADD_FAILURE() << "read";
            } catch (const std::runtime_error& e) {
                // The whole text is compared, so rewording a message in the reader breaks its row
                // here.
                EXPECT_EQ(std::string(e.what()), c.refused);
            }
        } else {
            // For the later game's tag, 8 of the 16 bytes are read: the count's tag and its value.
            // The unknown tag and what follows stay unread, without an error.
            EXPECT_EQ(RecordTags::read(c.bytes.data(), c.bytes.size(), p), c.read);
            // The type of the last argument selects the reader, so the same bytes now go through
            // the saved level's.
            RecordTags::SavedLevel s;
            EXPECT_EQ(RecordTags::read(c.bytes.data(), c.bytes.size(), s), c.read);
        }
    }
    // A saved level of a game before the count: none reads 0, older than any result since.
    const Bytes older = words({2, cheated});
    RecordTags::SavedLevel s;
    // A leftover value, so that the 0 below proves findAtEnd resets the field when the count's tag
    // is absent.
    s.levelEnds = 9;
    EXPECT_EQ(RecordTags::findAtEnd(older.data(), older.size(), s), 4u);
    EXPECT_TRUE(s.cheated);
    EXPECT_EQ(s.levelEnds, 0);
    // With the length cut to 4 the tag is out of reach, and the result is the record's own size.
    EXPECT_EQ(RecordTags::findAtEnd(older.data(), 4, s), 4u) << "no tags at all";
}
