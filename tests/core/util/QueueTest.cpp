/*
 * Checks a ring queue of fixed capacity in its two modes. A plain queue stores the objects given
 * to put and releases them when they are taken, while a pooled one is filled once by prefill and
 * then hands out its own slot objects through putRef. Tests look at logical order through peek and
 * at physical places through slot, head and tail. The stream tests compare or build bytes made of
 * a header and the slot objects.
 */
#include <gtest/gtest.h>

#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "support/StreamBytes.h"

using namespace core;
using core::util::Queue;
using testsupport::ByteSink;
using testsupport::streamOver;

namespace {

ObjectRef tag(int32_t v) { return newArray<int32_t>({v}); }
int32_t tagOf(const ObjectRef& o) { return (*o.as<Array<int32_t>>())[0]; }

// Reads from the oldest entry to the newest without taking any out, so the queue can be checked
// again afterwards.
std::vector<int32_t> contents(Queue& q) {
    std::vector<int32_t> out;
    for (int i = 0; i < q.getCount(); i++) out.push_back(tagOf(q.peek(i)));
    return out;
}

// Gives 17 bytes: four big-endian ints and the pooled flag. Nothing here checks the fields against
// each other, which lets the rejection test build contradictory headers.
std::vector<uint8_t> header(int32_t capacity, int32_t count, int32_t head, int32_t tail, uint8_t pooled) {
    std::vector<uint8_t> out;
    for (int32_t x : {capacity, count, head, tail})
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(uint32_t(x) >> s));
    out.push_back(pooled);
    return out;
}

}  // namespace

TEST(Queue, PutDropsWhenFullAndTheRingWraps) {
    Queue q(3);
    for (int32_t v : {'a', 'b', 'c', 'd'}) q.put(tag(v));
    EXPECT_EQ(contents(q), (std::vector<int32_t>{'a', 'b', 'c'}));
    EXPECT_EQ(tagOf(q.get()), 'a');
    // Taking 'a' freed slot 0 and the tail has wrapped round to it, so 'd' is stored there while
    // 'b' in slot 1 is the oldest.
    q.put(tag('d'));
    EXPECT_EQ(tagOf(q.slot(0)), 'd');
    EXPECT_EQ(contents(q), (std::vector<int32_t>{'b', 'c', 'd'}));
    EXPECT_EQ(tagOf(q.peekLast()), 'd');
    q.setEmpty();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.getCount(), 0);
    EXPECT_FALSE(q.slot(1));  // not pooled: taken entries are released
}

TEST(Queue, PooledSlotsKeepTheirObjects) {
    Queue q(2, true);
    ObjectRef x = tag('x'), y = tag('y');
    q.prefill(0, x);
    q.prefill(1, y);
    EXPECT_EQ(q.putRef(), x);
    EXPECT_EQ(q.putRef(), y);
    // Taking an entry leaves its object in the slot. With two slots the next putRef hands out x
    // again, so a caller still holding x from get would see it reused.
    EXPECT_EQ(q.get(), x);
    EXPECT_EQ(q.slot(0), x);
    EXPECT_EQ(q.putRef(), x);
    q.setEmpty();
    EXPECT_EQ(q.slot(1), y);
}

TEST(Queue, CallerErrorsThrowAndLeaveTheQueueAsItWas) {
    Queue q(1, true);
    q.prefill(0, tag(1));
    EXPECT_THROW(q.get(), IndexOutOfBoundsException);
    EXPECT_THROW(q.peekLast(), IndexOutOfBoundsException);
    q.putRef();
    EXPECT_THROW(q.putRef(), IndexOutOfBoundsException);
    EXPECT_THROW(q.peek(1), IndexOutOfBoundsException);
    EXPECT_THROW(q.peek(-1), IndexOutOfBoundsException);
    EXPECT_EQ(q.getCount(), 1);
    // With one slot, head and tail are 0 whether the queue is empty or full. Only the count tells
    // the two apart.
    EXPECT_EQ(q.getHead(), 0);
    EXPECT_EQ(q.getTail(), 0);
}

TEST(Queue, StreamsKeepOrderPositionsAndPooledSlots) {
    // Not pooled, head 2, count 2: slots 2 and 0 are written in that order.
    Queue q(3);
    for (int32_t v : {1, 2, 3}) q.put(tag(v));
    q.get();
    q.get();
    q.put(tag(4));
    ASSERT_EQ(q.getHead(), 2);
    ByteSink sink;
    q.serialize(sink.out);
    auto objects = [](std::initializer_list<int32_t> vs) {
        std::vector<uint8_t> out;
        for (int32_t v : vs) out.insert(out.end(), {0, 4, 0x80, 0, 0, 1, 0, 0, 0, uint8_t(v)});
        return out;
    };
    // The tail is head plus count modulo the capacity: (2 + 2) mod 3 = 1. The objects follow from
    // the head onward, 3 from slot 2 and then 4 from slot 0.
    std::vector<uint8_t> want = header(3, 2, 2, 1, 0);
    for (uint8_t b : objects({3, 4})) want.push_back(b);
    EXPECT_EQ(sink.bytes(), want);
    auto back = Queue::deserialize(*streamOver(sink.bytes()));
    EXPECT_EQ(back->getHead(), 2);
    EXPECT_EQ(back->getTail(), 1);
    EXPECT_EQ(contents(*back), (std::vector<int32_t>{3, 4}));

    // A full queue has equal head and tail, as an empty one does, so reading it back must rely on
    // the count to restore all three entries.
    Queue full(3);
    for (int32_t v : {7, 8, 9}) full.put(tag(v));
    ByteSink fullSink;
    full.serialize(fullSink.out);
    auto fullBack = Queue::deserialize(*streamOver(fullSink.bytes()));
    EXPECT_EQ(fullBack->getCount(), 3);
    EXPECT_EQ(contents(*fullBack), (std::vector<int32_t>{7, 8, 9}));

    // A pooled queue writes every slot whatever its count, and comes back with its objects.
    Queue pooled(3, true);
    // Each slot gets an array of its own; a shared one would make a write through one slot show up
    // in the others.
    for (int i = 0; i < 3; i++) pooled.prefill(i, newArray<int32_t>(9));
    (*pooled.putRef().as<Array<int32_t>>())[8] = 42;
    ByteSink pooledSink;
    pooled.serialize(pooledSink.out);
    // 17 header bytes, then for each of the three slots 6 leading bytes and nine ints of 4 bytes:
    // 143 in all.
    EXPECT_EQ(pooledSink.bytes().size(), 17u + 3 * (6 + 36));
    auto pooledBack = Queue::deserialize(*streamOver(pooledSink.bytes()));
    EXPECT_TRUE(pooledBack->isPooled());
    EXPECT_EQ(pooledBack->getCount(), 1);
    EXPECT_EQ((*pooledBack->peek(0).as<Array<int32_t>>())[8], 42);
    // Slot 2 was never handed out, yet its array has to survive the trip because putRef will offer
    // it later.
    EXPECT_EQ(pooledBack->slot(2).as<Array<int32_t>>()->length(), 9);
}

TEST(Queue, StreamsWithImpossibleFieldsAreRejected) {
    // Where a case names the count or the head, the tail still agrees with the two, so that the
    // named field alone is wrong: count 4 in capacity 3 gives tail 4 mod 3 = 1. The last two
    // headers agree in themselves, but no object bytes follow them.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"capacity 0", header(0, 0, 0, 0, 0)},
        {"negative capacity", header(-3, 0, 0, 0, 0)},
        {"huge capacity", header(Queue::MAX_STREAM_CAPACITY + 1, 0, 0, 0, 0)},
        {"count above capacity", header(3, 4, 0, 1, 0)},
        {"negative count", header(3, -1, 0, 2, 0)},
        {"head outside", header(3, 0, 3, 0, 0)},
        {"negative head", header(3, 0, -1, -1, 0)},
        {"tail not after head and count", header(3, 1, 0, 2, 0)},
        {"pooled slots the stream cannot hold", header(60000, 0, 0, 0, 1)},
        {"cut short", header(3, 1, 0, 1, 0)},
    };
    for (const auto& c : cases) EXPECT_THROW(Queue::deserialize(*streamOver(c.bytes)), IOException) << c.what;
}
