/*
 * Checks a bounded heap of int keys with object payloads, whose sign decides whether the largest
 * key (1) or the smallest (-1) comes out first. The payloads are one-element int arrays, so a
 * removed object can be recognised by its number. The stream tests build or compare raw bytes:
 * length, sign and count as big-endian ints, then a key and an object for each entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/Arith.h"
#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "support/StreamBytes.h"

using namespace core;
using core::util::Heap;
using testsupport::ByteSink;
using testsupport::streamOver;

namespace {

ObjectRef tag(int32_t v) { return newArray<int32_t>({v}); }
int32_t tagOf(const ObjectRef& o) { return (*o.as<Array<int32_t>>())[0]; }

// Takes the heap by reference and leaves it empty, so a test that wants to look at the entries
// again must insert them anew.
std::vector<int32_t> drain(Heap& h) {
    std::vector<int32_t> out;
    while (!h.isEmpty()) out.push_back(tagOf(h.remove()));
    return out;
}

// Writes each int as four bytes, highest first: 33 becomes 0, 0, 0, 33. The cast to unsigned keeps
// the shift well defined for negative values.
std::vector<uint8_t> ints(std::initializer_list<int32_t> v) {
    std::vector<uint8_t> out;
    for (int32_t x : v)
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(uint32_t(x) >> s));
    return out;
}

}  // namespace

TEST(Heap, OrdersBySignAndPutsTheLaterOfEqualKeysOnTop) {
    Heap low(32, -1);
    low.insert(30, tag('a'));
    low.insert(10, tag('b'));
    low.insert(20, tag('c'));
    EXPECT_EQ(low.peekKey(), 10);
    EXPECT_EQ(drain(low), (std::vector<int32_t>{'b', 'c', 'a'}));

    Heap high(8, 1);
    for (int32_t k : {10, 5, 8, 1}) high.insert(k, tag(k));
    EXPECT_EQ(drain(high), (std::vector<int32_t>{10, 8, 5, 1}));

    Heap equal(4, 1);
    equal.insert(5, tag('a'));
    equal.insert(5, tag('b'));
    EXPECT_EQ(tagOf(equal.peek()), 'b');

    equal.removeAll();
    EXPECT_TRUE(equal.isEmpty());
    equal.insert(3, tag(3));
    equal.insert(9, tag(9));
    EXPECT_EQ(drain(equal), (std::vector<int32_t>{9, 3}));
}

TEST(Heap, MatchesASortedOrderOnRandomKeysIncludingTheExtremes) {
    // A fixed seed makes a failing round repeatable with the same library.
    std::mt19937 rng(7);
    for (int sign : {1, -1}) {
        for (int round = 0; round < 50; round++) {
            Heap h(64, sign);
            std::vector<int32_t> keys;
            // The range includes both ends, so the empty heap and one filled to its capacity of 64
            // can both occur.
            int n = std::uniform_int_distribution<int>(0, 64)(rng);
            for (int i = 0; i < n; i++) {
                // Only 101 different values for up to 64 keys, so duplicates are common.
                int32_t k = std::uniform_int_distribution<int32_t>(-50, 50)(rng);
                if (i % 17 == 3) k = INT32_MAX;  // the key the sentinel cannot exceed for sign +1
                // The negated maximum is used rather than INT32_MIN because its product with -1
                // still fits in 32 bits.
                if (i % 19 == 5) k = -INT32_MAX;
                keys.push_back(k);
                h.insert(k, tag(k));
            }
            std::vector<int32_t> got;
            while (!h.isEmpty()) {
                // Only keys are compared with the sorted list, so the order of payloads among
                // equal keys plays no part here.
                got.push_back(h.peekKey());
                h.remove();
            }
            std::sort(keys.begin(), keys.end(),
                      [sign](int32_t a, int32_t b) { return arith::mul(sign, a) > arith::mul(sign, b); });
            EXPECT_EQ(got, keys);
        }
    }
}

TEST(Heap, CallerErrorsThrowAndLeaveTheHeapAsItWas) {
    Heap h(2, -1);
    EXPECT_THROW(h.remove(), IndexOutOfBoundsException);
    EXPECT_THROW(h.peek(), IndexOutOfBoundsException);
    EXPECT_THROW(h.peekKey(), IndexOutOfBoundsException);
    h.insert(2, tag(2));
    h.insert(1, tag(1));
    // Capacity 2 is used up, so this insert throws. Key 0 would have come out first, and the drain
    // below shows that it left no trace.
    EXPECT_THROW(h.insert(0, tag(0)), IndexOutOfBoundsException);
    EXPECT_EQ(h.getCount(), 2);
    EXPECT_EQ(drain(h), (std::vector<int32_t>{1, 2}));
}

TEST(Heap, StreamRoundTripGrowsTheCapacityByOne) {
    Heap h(32, -1);
    for (int32_t k : {500, 100, 300, 200, 400}) h.insert(k, tag(k));
    ByteSink sink;
    h.serialize(sink.out);
    auto back = Heap::deserialize(*streamOver(sink.bytes()));
    // The stream's length field is the capacity plus one, and reading takes that length as the new
    // capacity. 32 is written as 33 and comes back as 33.
    EXPECT_EQ(back->getCapacity(), 33);
    EXPECT_EQ(back->getSign(), -1);
    EXPECT_EQ(back->getCount(), 5);
    EXPECT_EQ(drain(*back), (std::vector<int32_t>{100, 200, 300, 400, 500}));

    ByteSink empty;
    Heap(32, 1).serialize(empty.out);
    EXPECT_EQ(empty.bytes(), ints({33, 1, 0}));
    EXPECT_TRUE(Heap::deserialize(*streamOver(empty.bytes()))->isEmpty());
}

TEST(Heap, StreamsWithImpossibleFieldsAreRejected) {
    // One payload in stream form: six leading bytes, then the single element 9 in four bytes.
    const std::vector<uint8_t> value = {0, 4, 0x80, 0, 0, 1, 0, 0, 0, 9};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"length 0", ints({0, 1, 0})},
        {"negative length", ints({-5, 1, 0})},
        {"huge length", ints({Heap::MAX_STREAM_CAPACITY + 1, 1, 0})},
        {"sign 0", ints({33, 0, 0})},
        {"sign 2", ints({33, 2, 0})},
        {"negative count", ints({33, -1, -1})},
        {"count above the saved capacity", ints({3, 1, 3})},
        {"cut short", ints({33, 1, 1, 7})},
    };
    for (const auto& c : cases) EXPECT_THROW(Heap::deserialize(*streamOver(c.bytes)), IOException) << c.what;
    // Length 3 stands for a saved capacity of 2, so a count of 2 is the highest accepted, while
    // the case above with count 3 fails. Keys 5 and 6 are each followed by their payload.
    std::vector<uint8_t> ok = ints({3, 1, 2, 5});
    ok.insert(ok.end(), value.begin(), value.end());
    auto more = ints({6});
    ok.insert(ok.end(), more.begin(), more.end());
    ok.insert(ok.end(), value.begin(), value.end());
    auto h = Heap::deserialize(*streamOver(ok));
    EXPECT_EQ(h->getCount(), 2);
    EXPECT_EQ(h->getCapacity(), 3);
}
