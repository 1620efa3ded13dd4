/*
 * Checks a hash table with int keys that probes onward from a home slot and marks removed slots
 * instead of freeing them. The values are shared ints, made by box and read back by unbox. Apart
 * from the first test, the main tables take a size hint of 11, which gives 23 slots and a growth
 * threshold of 13, so collisions and key order follow from the keys modulo 23.
 */
#include <gtest/gtest.h>

#include "core/util/HashtableFast.h"

using core::util::HashtableFast;
using Table = HashtableFast<std::shared_ptr<int>>;

namespace {
std::shared_ptr<int> box(int v) { return std::make_shared<int>(v); }
// A missing key reads as -999, which no test stores, so a lost entry fails its comparison instead
// of dereferencing null.
int unbox(const std::shared_ptr<int>& p) { return p ? *p : -999; }
}  // namespace

TEST(HashtableFast, CapacitiesFollowTheSizeHint) {
    struct Case {
        int hint, capacity, threshold, grown;
    } cases[] = {
        {0, 11, 1, 23}, {11, 23, 13, 47}, {16, 29, 19, 59}, {37, 47, 37, 97}, {365, 379, 369, 761},
    };
    // Each grown capacity is the first prime from twice the old one plus 1: 47 gives 95, and the
    // next prime is 97.
    for (const auto& c : cases) {
        Table t(c.hint);
        EXPECT_EQ(t.getCapacity(), c.capacity) << c.hint;
        EXPECT_EQ(t.getThreshold(), c.threshold) << c.hint;
        t.resize();
        EXPECT_EQ(t.getCapacity(), c.grown) << c.hint;
    }
}

TEST(HashtableFast, GrowsAtTheThresholdAndKeepsEveryEntry) {
    Table t(11);
    for (int k = 0; k < 12; ++k) t.put(k * 7, box(k));
    EXPECT_EQ(t.getCapacity(), 23);
    t.put(1000, box(12));  // the 13th key
    EXPECT_EQ(t.getCapacity(), 47);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(unbox(t.get(k * 7)), k);
    EXPECT_EQ(unbox(t.get(1000)), 12);
    EXPECT_EQ(t.size(), 13);

    Table small(0);
    // With a threshold of 1 the very first put already grows the table, from 11 slots to 23.
    small.put(4, box(4));
    EXPECT_EQ(small.getCapacity(), 23);
    EXPECT_EQ(unbox(small.get(4)), 4);
}

TEST(HashtableFast, ProbeChainsSurviveRemovalAndReplacement) {
    Table t(11);  // capacity 23
    t.put(5, box(1));
    t.put(-5, box(2));  // same home slot
    t.put(28, box(3));  // 28 mod 23 = 5 as well
    EXPECT_EQ(unbox(t.get(5)), 1);
    EXPECT_EQ(unbox(t.get(-5)), 2);
    EXPECT_EQ(unbox(t.remove(-5)), 2);
    EXPECT_EQ(unbox(t.get(28)), 3);  // found past the removed slot
    EXPECT_EQ(t.get(-5), nullptr);
    EXPECT_EQ(t.remove(-5), nullptr);
    EXPECT_EQ(t.size(), 2);
    t.put(5, box(9));
    EXPECT_EQ(t.size(), 2);
    EXPECT_EQ(unbox(t.get(5)), 9);
    // The smallest int has a home slot inside the table.
    t.put(INT32_MIN, box(7));
    EXPECT_EQ(unbox(t.get(INT32_MIN)), 7);
    // Marker values cannot be keys.
    t.put(Table::HT_FREE, box(1));
    t.put(Table::HT_FREE_AGAIN, box(1));
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.get(Table::HT_FREE), nullptr);
}

TEST(HashtableFast, FullTurnOfRemovedSlotsEndsTheSearch) {
    Table t(11);  // capacity 23, threshold 13
    // Fill and empty slots until none is free: every slot is live or removed.
    int key = 0;
    // Two rounds use 24 consecutive keys, enough to touch all 23 slots, yet at most 12 are live at
    // once, below the threshold of 13.
    for (int round = 0; round < 30; ++round) {
        for (int k = 0; k < 12; ++k) t.put(key + k, box(k));
        for (int k = 0; k < 12; ++k) t.remove(key + k);
        key += 12;
    }
    ASSERT_EQ(t.getCapacity(), 23);
    EXPECT_EQ(t.get(999999), nullptr);
    EXPECT_EQ(t.size(), 0);
}

TEST(HashtableFast, EnumeratesKeysInSlotOrder) {
    Table t(11);
    t.put(3, box(0));
    t.put(40, box(0));
    t.put(7, box(0));
    std::vector<int> keys;
    t.resetKeyEnumeration();
    while (t.advanceKeyEnumeration()) keys.push_back(t.getKeyEnumeration());
    // Key 40 lands in slot 17 (40 - 23), so it comes last although it was put second.
    EXPECT_EQ(keys, (std::vector<int>{3, 7, 40}));
    EXPECT_EQ(t.getKeyEnumeration(), Table::HT_FREE);  // past the end
}
