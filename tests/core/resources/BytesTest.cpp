// Byte and array routines and the data streams over bytes.
#include <gtest/gtest.h>

#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

using core::RM;

namespace {
// Takes ints so that tests can write 0xFF, which would be a narrowing error in a list of int8_t.
// The cast keeps the low eight bits, making 0xFF -1.
core::ByteArray bytes(std::initializer_list<int> v) {
    auto a = core::newArray<int8_t>(v.size());
    int i = 0;
    for (int b : v) (*a)[i++] = static_cast<int8_t>(b);
    return a;
}
}  // namespace

TEST(RMBytes, BigEndianNumbersInByteArrays) {
    // 0xFF38 is 65336, which as a signed 16-bit number is 65336 - 65536 = -200.
    EXPECT_EQ(RM::getShortFromBytes(bytes({0xFF, 0x38}), 0), -200);
    EXPECT_EQ(RM::getShortFromBytes(bytes({0x7F, 0xFF}), 0), 32767);
    EXPECT_EQ(RM::getIntFromBytes(bytes({0x80, 0, 0, 1}), 0), -2147483647);
    auto b = core::newArray<int8_t>(4);
    RM::writeIntToBytes(b, 0, -2);
    EXPECT_EQ(b->vec(), (std::vector<int8_t>{-1, -1, -1, -2}));
    EXPECT_EQ(RM::swapIntEndianess(1), 16777216);
    EXPECT_EQ(RM::swapIntEndianess(0x11223344), 0x44332211);
    // Positions outside throw and change nothing.
    EXPECT_THROW(RM::writeIntToBytes(b, 1, 0), core::IndexOutOfBoundsException);
    // Writing at 1 needs bytes 1 to 4 of a four-byte array. The whole range has to be checked
    // before the first store, or three bytes would already be zero here.
    EXPECT_EQ(b->vec(), (std::vector<int8_t>{-1, -1, -1, -2}));
    EXPECT_THROW(RM::getShortFromBytes(b, 3), core::IndexOutOfBoundsException);
}

TEST(RMBytes, ByteImagesOfWideArrays) {
    auto ints = core::newArray<int32_t>({0, 0});
    // Byte 5 lies in int 5 / 4 = 1, at place 5 % 4 = 1 from the top, hence the shift by 16.
    RM::writeByteToInts(ints, 5, 0xAB);
    EXPECT_EQ((*ints)[0], 0);
    EXPECT_EQ((*ints)[1], 0x00AB0000);
    // Bytes come back signed: 0xAB is 171, and 171 - 256 = -85.
    EXPECT_EQ(RM::readByteFromInts(ints, 5), -85);
    RM::writeByteToInts(ints, 4, 0x7F);
    EXPECT_EQ((*ints)[1], 0x7FAB0000);

    auto shorts = core::newArray<int16_t>({0});
    RM::writeByteToShorts(shorts, 0, 0x12);
    RM::writeByteToShorts(shorts, 1, 0x34);
    EXPECT_EQ((*shorts)[0], 0x1234);
    EXPECT_EQ(RM::readByteFromShorts(shorts, 0), 18);
    // The stored byte must not spill its sign into the neighbour: the low 0x34 stays.
    RM::writeByteToShorts(shorts, 0, 0xFF);
    EXPECT_EQ((*shorts)[0], static_cast<int16_t>(0xFF34));
    EXPECT_THROW(RM::readByteFromShorts(shorts, 2), core::IndexOutOfBoundsException);
}

TEST(RMBytes, FillSortAndIntsToBytes) {
    auto a = core::newArray<int32_t>(5);
    RM::fill(a, 1, 4, 9);
    EXPECT_EQ(a->vec(), (std::vector<int32_t>{0, 9, 9, 9, 0}));
    RM::fill(a, 3, 3, 1);  // empty range
    // A start above the end counts as empty too, and does not throw.
    RM::fill(a, 4, 2, 1);
    EXPECT_EQ(a->vec(), (std::vector<int32_t>{0, 9, 9, 9, 0}));
    // Indices 2 to 4 exist, but the end 6 exceeds the length 5, so nothing at all is written.
    EXPECT_THROW(RM::fill(a, 2, 6, 1), core::IndexOutOfBoundsException);
    EXPECT_EQ(a->vec(), (std::vector<int32_t>{0, 9, 9, 9, 0}));
    auto longs = core::newArray<int64_t>(3);
    // The value needs more than 32 bits; cut to an int it would be 0.
    RM::fill(longs, int64_t{1} << 40);
    EXPECT_EQ((*longs)[2], int64_t{1} << 40);

    auto keys = core::newArray<int32_t>({3, 1, 2});
    auto values = core::newArray<int32_t>({30, 10, 20});
    // Order -1 sorts descending, and each value moves along with its key.
    RM::selectionSort(keys, values, -1);
    EXPECT_EQ(keys->vec(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(values->vec(), (std::vector<int32_t>{30, 20, 10}));
    // The smallest int sorts without overflow of order x key.
    auto k2 = core::newArray<int32_t>({5, INT32_MIN, 0});
    auto v2 = core::newArray<int32_t>({0, 1, 2});
    RM::selectionSort(k2, v2, -1);
    EXPECT_EQ(k2->vec(), (std::vector<int32_t>{5, 0, INT32_MIN}));

    EXPECT_EQ(RM::intsToBytes(core::newArray<int32_t>({1, -1}))->vec(),
              (std::vector<int8_t>{0, 0, 0, 1, -1, -1, -1, -1}));
    EXPECT_EQ(RM::intsToBytes(core::newArray<int32_t>(0))->length(), 0);
}

TEST(DataStreams, NumbersAndModifiedUtf8RoundTrip) {
    auto sink = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(sink);
    // The NUL is joined on as a string of length one, because a literal converted from a pointer
    // would end at it.
    const core::String text = u"A\u00e9\u3042" + core::String(1, u'\0') + u"\xD83C\xDFB5";
    out.writeShort(-2);
    out.writeInt(INT32_MIN);
    out.writeLong(-3);
    out.writeFloat(1.5f);
    out.writeBoolean(true);
    out.writeUTF(text);
    // The stream carries no type marks, so the reads must follow the order of the writes exactly.
    auto in = RM::getDataInput(sink->toByteArray());
    EXPECT_EQ(in->readShort(), -2);
    EXPECT_EQ(in->readInt(), INT32_MIN);
    EXPECT_EQ(in->readLong(), -3);
    EXPECT_EQ(in->readFloat(), 1.5f);
    EXPECT_TRUE(in->readBoolean());
    EXPECT_EQ(in->readUTF(), text);
    // At the end, read reports -1 while readByte throws, so only the former can be used to probe
    // for it.
    EXPECT_EQ(in->read(), -1);
    EXPECT_THROW(in->readByte(), core::IOException);
    // NUL is two bytes, a surrogate pair two three-byte groups.
    EXPECT_EQ(sink->size(), 2u + 4 + 8 + 4 + 1 + 2 + (1 + 2 + 3 + 2 + 6));
}

TEST(DataStreams, MalformedUtf8IsRefusedWithinItsLength) {
    // The first two bytes of each row are the big-endian length that readUTF takes before the
    // text. In the first row 0xC3 opens a two-byte group, but 0x41 lacks the leading bits 10 of a
    // continuation byte.
    const std::vector<std::vector<int>> bad = {
        {0, 2, 0xC3, 0x41},  // continuation byte missing
        {0, 1, 0xE3},        // group cut by the length
        {0, 2, 0xF0, 0x80},  // four-byte groups do not exist
        {0, 5, 0x41},        // length beyond the data
    };
    for (const auto& b : bad) {
        auto a = core::newArray<int8_t>(b.size());
        for (std::size_t i = 0; i < b.size(); ++i) (*a)[i] = static_cast<int8_t>(b[i]);
        EXPECT_THROW(RM::getDataInput(a)->readUTF(), core::IOException);
    }
}
