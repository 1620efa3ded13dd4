#pragma once
// A fixed-capacity binary heap of (int key, object) entries. Sign +1 keeps the largest key on
// top, sign -1 the smallest; entries are ordered by sign * key formed in 32 bits.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "core/resources/ObjectRef.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace core::util {

class Heap {
  public:
    // Largest capacity a stream may ask for.
    static constexpr int32_t MAX_STREAM_CAPACITY = 1 << 16;

    Heap(int32_t capacity, int32_t sign);
    virtual ~Heap() = default;

    // The caller keeps within the capacity and removes only from a heap that is not empty; a
    // breach throws core::IndexOutOfBoundsException and leaves the heap as it was.
    virtual void insert(int32_t key, ObjectRef value);
    virtual ObjectRef remove();
    virtual int32_t peekKey();
    virtual ObjectRef peek();
    virtual bool isEmpty();
    virtual void removeAll();
    // Array length, sign, count, then each entry's key and its value as a serialised object.
    virtual void serialize(platform::DataOutputStream& out);
    virtual void upHeap(int32_t k);
    virtual void downHeap(int32_t k);

    // Reads a heap written by serialize; its capacity is the stored array length. A length out of
    // 1 .. MAX_STREAM_CAPACITY, a sign other than +1 or -1, or a count beyond the saved capacity
    // throws core::IOException.
    static std::shared_ptr<Heap> deserialize(platform::DataInputStream& in);

    int32_t getCount() const { return count; }
    int32_t getSign() const { return sign; }
    int32_t getCapacity() const { return keys->length() - 1; }

    int32_t count = 0;
    int32_t sign;
    IntArray keys;
    std::shared_ptr<Array<ObjectRef>> values;

  private:
    int32_t ordered(int32_t key) const;
    void requireEntries() const;
};

}  // namespace core::util
