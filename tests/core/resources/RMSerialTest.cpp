/*
 * Pins down the byte format in which RM writes arrays, vectors, points and null, and checks that
 * the reader accepts exactly that. An object starts with a two-byte type and a four-byte count
 * whose top bit is set; vectors and point arrays add a class name before their elements. The tests
 * write into a ByteSink, compare with bytes laid out by hand and feed them back through
 * streamOver. The later tests cover what must be refused: cut streams, impossible counts, too deep
 * nesting, unsupported objects and slices past the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/math/Point.h"
#include "core/resources/RM.h"
#include "support/StreamBytes.h"

using namespace core;
using testsupport::ByteSink;
using testsupport::streamOver;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Adds neither a length nor a terminator, so callers put the two length bytes in front themselves:
// 0x00, 0x10 for the 16 characters of java.lang.Vector.
Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs f on a fresh sink and returns what it wrote. An exception from f passes through and the
// partial output is lost, so tests that inspect output after a failure keep their own sink.
template <class F>
Bytes written(F&& f) {
    ByteSink sink;
    f(sink.out);
    return sink.bytes();
}

}  // namespace

TEST(SerialisedObjects, WorkedFormsAreByteExactAndReadBack) {
    // Type 4, then the count 2 with bit 31 set, giving 0x80000002, then the ints in big-endian
    // order: 1 and 0xFFFFFFFE for -2.
    const Bytes ints = {0x00, 0x04, 0x80, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(written([](auto& out) { RM::serializeObject(out, newArray<int32_t>({1, -2})); }), ints);

    // Type 10 with count 1 and the class name, then the element as a complete object of its own:
    // type 2, count 1, and the byte 5.
    const Bytes vector = concat({{0x00, 0x0A, 0x80, 0x00, 0x00, 0x01, 0x00, 0x10},
                                 ascii("java.lang.Vector"),
                                 {0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0x05}});
    auto v = std::make_shared<Vector>(Vector{newArray<int8_t>({5})});
    EXPECT_EQ(written([&](auto& out) { RM::serializeVector(out, v); }), vector);
    EXPECT_EQ(written([&](auto& out) { RM::serializeObject(out, v); }), vector);

    // A point array stores a presence byte per element: 0 alone for the null in slot 0, then 1
    // followed by x and y as four bytes each, ten bytes in all.
    const Bytes points = concat({{0x00, 0x0A, 0x80, 0x00, 0x00, 0x02, 0x00, 0x0C},
                                 ascii("core.Point[]"),
                                 {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04}});
    auto pts = newArray<std::shared_ptr<Point>>(2);
    (*pts)[1] = std::make_shared<Point>(3, 4);
    EXPECT_EQ(written([&](auto& out) { RM::serializePoints(out, pts); }), points);

    auto readInts = RM::deserialize(*streamOver(ints)).as<Array<int32_t>>();
    ASSERT_NE(readInts, nullptr);
    EXPECT_EQ(readInts->vec(), (std::vector<int32_t>{1, -2}));

    auto readVector = RM::deserialize(*streamOver(vector)).as<Vector>();
    ASSERT_NE(readVector, nullptr);
    ASSERT_EQ(readVector->size(), 1u);
    EXPECT_EQ((*readVector)[0].as<Array<int8_t>>()->vec(), (std::vector<int8_t>{5}));

    auto readPoints = RM::deserialize(*streamOver(points)).as<Array<std::shared_ptr<Point>>>();
    ASSERT_NE(readPoints, nullptr);
    ASSERT_EQ(readPoints->length(), 2);
    EXPECT_EQ((*readPoints)[0], nullptr);
    EXPECT_EQ((*readPoints)[1]->x, 3);
    EXPECT_EQ((*readPoints)[1]->y, 4);
}

TEST(SerialisedObjects, NullEmptyArraysSlicesAndShorts) {
    const Bytes null = {0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(written([](auto& out) { RM::serializeNULL(out); }), null);
    EXPECT_EQ(written([](auto& out) { RM::serializeObject(out, nullptr); }), null);
    EXPECT_FALSE(RM::deserialize(*streamOver(null)));

    // Keeps type 4 where null has type 0; with both counts zero, only the type tells them apart.
    const Bytes empty = {0x00, 0x04, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(written([](auto& out) { RM::serializeObject(out, newArray<int32_t>(0)); }), empty);
    auto back = RM::deserialize(*streamOver(empty)).as<Array<int32_t>>();
    ASSERT_NE(back, nullptr);  // an empty array, not null
    EXPECT_EQ(back->length(), 0);

    // Offset 2 and count 3 pick 12, 13 and 14; the header carries the slice's count, not the
    // array's length of 5.
    EXPECT_EQ(written([](auto& out) {
                  RM::serializeInts(out, newArray<int32_t>({10, 11, 12, 13, 14}), 2, 3);
              }),
              (Bytes{0x00, 0x04, 0x80, 0x00, 0x00, 0x03, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0, 14}));
    EXPECT_THROW(written([](auto& out) { RM::serializeInts(out, newArray<int32_t>(3), 2, 2); }),
                 IndexOutOfBoundsException);

    const Bytes shorts = written([](auto& out) {
        RM::serializeObject(out, newArray<int16_t>({-200, 32767}));
    });
    EXPECT_EQ(shorts, (Bytes{0x00, 0x03, 0x80, 0x00, 0x00, 0x02, 0xFF, 0x38, 0x7F, 0xFF}));
    EXPECT_EQ(RM::deserialize(*streamOver(shorts)).as<Array<int16_t>>()->vec(),
              (std::vector<int16_t>{-200, 32767}));

    const Bytes bytes = written([](auto& out) {
        RM::serializeBytes(out, newArray<int8_t>({1, -1, 7}), 1, 2);
    });
    EXPECT_EQ(bytes, (Bytes{0x00, 0x02, 0x80, 0x00, 0x00, 0x02, 0xFF, 0x07}));
    EXPECT_EQ(RM::deserialize(*streamOver(bytes)).as<Array<int8_t>>()->vec(), (std::vector<int8_t>{-1, 7}));
}

TEST(SerialisedObjects, VectorsOfArraysNestedVectorsAndPointsRoundTrip) {
    auto a = newArray<int32_t>(9), b = newArray<int32_t>(9);
    for (int i = 0; i < 9; i++) (*a)[i] = i, (*b)[i] = -i * 1000;
    auto timeline = std::make_shared<Vector>(Vector{a, b});
    ByteSink sink;
    RM::serializeVector(sink.out, timeline);
    // Six bytes of type and count, two of name length and 16 of name, then for both arrays a
    // six-byte header and nine ints of four bytes: 24 + 84 = 108.
    EXPECT_EQ(sink.bytes().size(), 6u + 2 + 16 + 2 * (6 + 36));
    auto in = streamOver(sink.bytes());
    auto back = RM::deserialize(*in).as<Vector>();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].as<Array<int32_t>>()->vec(), a->vec());
    EXPECT_EQ((*back)[1].as<Array<int32_t>>()->vec(), b->vec());
    EXPECT_EQ(in->available(), 0);

    // A null inside a vector and an empty array must come back as two different things, also below
    // the top level.
    auto inner = std::make_shared<Vector>(Vector{newArray<int16_t>({3}), nullptr});
    auto outer = std::make_shared<Vector>(Vector{inner, newArray<int8_t>(0)});
    auto nested = RM::deserialize(*streamOver(written([&](auto& out) { RM::serializeVector(out, outer); })));
    auto o = nested.as<Vector>();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->size(), 2u);
    auto i = (*o)[0].as<Vector>();
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->size(), 2u);
    EXPECT_EQ((*i)[0].as<Array<int16_t>>()->vec(), (std::vector<int16_t>{3}));
    EXPECT_FALSE((*i)[1]);
    EXPECT_EQ((*o)[1].as<Array<int8_t>>()->length(), 0);

    auto pts = newArray<std::shared_ptr<Point>>(3);
    (*pts)[0] = std::make_shared<Point>(INT32_MIN, -1);
    (*pts)[2] = std::make_shared<Point>(7, INT32_MAX);
    auto p = RM::deserialize(*streamOver(written([&](auto& out) {
                 RM::serializeObject(out, pts);
             }))).as<Array<std::shared_ptr<Point>>>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((*p)[0]->x, INT32_MIN);
    EXPECT_EQ((*p)[0]->y, -1);
    EXPECT_EQ((*p)[1], nullptr);
    EXPECT_EQ((*p)[2]->y, INT32_MAX);
}

TEST(SerialisedObjects, UnknownTypesAndClassesYieldNullAndLeaveTheirPayload) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Bytes that must still be unread afterwards. The reader stops behind the header, and for
        // a class behind its name, because it does not know how long the payload of an unknown
        // kind is.
        int64_t left;
    } cases[] = {
        {"class core.Rect",
         concat({{0x00, 0x0A, 0x80, 0x00, 0x00, 0x01, 0x00, 0x09}, ascii("core.Rect"), {1, 2, 3}}), 3},
        {"type 0 with count 5", {0x00, 0x00, 0x80, 0x00, 0x00, 0x05, 9, 9}, 2},
        {"type 7", {0x00, 0x07, 0x80, 0x00, 0x00, 0x01, 9}, 1},
        {"negative type", {0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00}, 0},
    };
    for (const auto& c : cases) {
        auto in = streamOver(c.bytes);
        EXPECT_FALSE(RM::deserialize(*in)) << c.what;
        EXPECT_EQ(in->available(), c.left) << c.what;
    }
    // A count field without bit 31 is read as a length header: width 2 times height 3.
    auto wh = RM::deserialize(*streamOver({0x00, 0x02, 0x00, 0x02, 0x00, 0x03, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(wh.as<Array<int8_t>>()->length(), 6);
}

TEST(SerialisedObjects, ImpossibleCountsDeepNestingAndCutStreamsAreRejected) {
    // Bit 31 is clear, so the field is taken as width 0x7FFF and height 0xFFFF and not as a plain
    // count. Nowhere near that many elements follow in the cases below, so the read has to fail.
    const Bytes huge = {0x7F, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"byte array", concat({{0x00, 0x02}, huge, {1, 2}})},
        {"byte array cut short", {0x00, 0x02, 0x80, 0x00, 0x00, 0x04, 1, 2}},
        {"16-bit array", concat({{0x00, 0x03}, huge})},
        {"32-bit array", {0x00, 0x04, 0x80, 0x00, 0x00, 0x02, 0, 0, 0, 1}},
        {"vector",
         concat({{0x00, 0x0A}, huge, {0x00, 0x10}, ascii("java.lang.Vector"), {0, 0, 0x80, 0, 0, 0}})},
        {"point array", concat({{0x00, 0x0A}, huge, {0x00, 0x0C}, ascii("core.Point[]"), {0}})},
        {"point cut short",
         concat({{0x00, 0x0A, 0x80, 0, 0, 1, 0x00, 0x0C}, ascii("core.Point[]"), {1, 0, 0, 0}})},
        {"class name past the end", {0x00, 0x0A, 0x80, 0, 0, 0, 0x00, 0x20, 'j', 'a'}},
        {"header cut short", {0x00, 0x04, 0x80}},
    };
    for (const auto& c : cases) EXPECT_THROW(RM::deserialize(*streamOver(c.bytes)), IOException) << c.what;

    auto nest = [](int depth) {
        ObjectRef o = newArray<int32_t>({1});
        for (int d = 0; d < depth; d++) o = std::make_shared<Vector>(Vector{o});
        return o;
    };
    Bytes deepest = written([&](auto& out) { RM::serializeObject(out, nest(RM::SERIAL_MAX_DEPTH)); });
    EXPECT_TRUE(RM::deserialize(*streamOver(deepest)));
    EXPECT_THROW(written([&](auto& out) { RM::serializeObject(out, nest(RM::SERIAL_MAX_DEPTH + 1)); }),
                 IOException);
    // One level deeper, written by hand: 17 vector headers of one element around a null.
    Bytes tooDeep;
    for (int d = 0; d <= RM::SERIAL_MAX_DEPTH; d++)
        tooDeep = concat({tooDeep, {0x00, 0x0A, 0x80, 0, 0, 1, 0x00, 0x10}, ascii("java.lang.Vector")});
    // The closing null makes the image complete, so the exception below can only come from the
    // depth and not from a stream that ends too early.
    tooDeep = concat({tooDeep, {0, 0, 0x80, 0, 0, 0}});
    EXPECT_THROW(RM::deserialize(*streamOver(tooDeep)), IOException);

    // Every proper prefix of a rich object fails cleanly.
    auto pts = newArray<std::shared_ptr<Point>>(2);
    (*pts)[0] = std::make_shared<Point>(1, 2);
    auto rich =
        std::make_shared<Vector>(Vector{newArray<int32_t>({1, 2}), pts, nest(2), newArray<int16_t>({5})});
    Bytes full = written([&](auto& out) { RM::serializeObject(out, rich); });
    // The cuts run from the empty stream to one byte short of the whole, so they fall inside
    // types, counts, class names and payloads at several nesting levels.
    for (std::size_t n = 0; n < full.size(); n++)
        EXPECT_THROW(RM::deserialize(*streamOver(Bytes(full.begin(), full.begin() + long(n)))), IOException)
            << n;
}

TEST(SerialisedObjects, WritersRefuseWhatTheFormatCannotHold) {
    ByteSink sink;
    EXPECT_THROW(RM::serializeObject(sink.out, std::make_shared<std::string>("text")), IOException);
    EXPECT_TRUE(sink.bytes().empty());
    auto selfish = std::make_shared<Vector>();
    // The vector now holds a shared_ptr to itself. Its nesting has no end, so the writer must give
    // up by itself, and its memory would stay alive without the clear below.
    selfish->push_back(selfish);
    EXPECT_THROW(RM::serializeObject(sink.out, selfish), IOException);
    selfish->clear();  // break the cycle
}

// Slices of every element size that end exactly at the array's end are written whole; one element
// further is refused before anything is written.
TEST(SerialisedObjects, SlicesEndAtTheArraysEnd) {
    struct Case {
        const char* what;
        std::function<void(platform::DataOutputStream&, int32_t, int32_t)> write;
        Bytes tail;  // the last element's bytes
    } cases[] = {
        {"bytes",
         [](auto& out, int32_t o, int32_t n) {
             RM::serializeBytes(out, newArray<int8_t>({1, 2, 3}), o, n);
         },
         {3}},
        {"shorts",
         [](auto& out, int32_t o, int32_t n) {
             RM::serializeShorts(out, newArray<int16_t>({1, 2, 3}), o, n);
         },
         {0, 3}},
        {"ints",
         [](auto& out, int32_t o, int32_t n) {
             RM::serializeInts(out, newArray<int32_t>({1, 2, 3}), o, n);
         },
         {0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Offset 0 covers the whole array, offset 2 only its last element; both slices end at
        // index 3, the array's length.
        for (int32_t offset : {0, 2}) {
            const Bytes atEnd = written([&](auto& out) { c.write(out, offset, 3 - offset); });
            ASSERT_GE(atEnd.size(), c.tail.size());
            EXPECT_EQ(Bytes(atEnd.end() - c.tail.size(), atEnd.end()), c.tail);
            // Six header bytes plus the element size times the count: for ints that is 6 + 4 * 3 =
            // 18 at offset 0 and 10 at offset 2.
            EXPECT_EQ(atEnd.size(), 6 + c.tail.size() * (3 - offset));
            ByteSink sink;
            // Offset plus count is now 4 for an array of 3. The sink is kept outside the call to
            // show that the range is checked before even the header goes out.
            EXPECT_THROW(c.write(sink.out, offset, 4 - offset), IndexOutOfBoundsException);
            EXPECT_TRUE(sink.bytes().empty());
        }
    }
}
