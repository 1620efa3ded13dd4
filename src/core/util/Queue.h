#pragma once
// A first-in first-out ring of object references with a fixed capacity. In pooled mode every slot
// keeps its object: putRef hands out the next free slot's object to be filled in place.
#include <cstdint>
#include <memory>

#include "base/Types.h"
#include "core/resources/ObjectRef.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace core::util {

class Queue {
  public:
    // Largest capacity a stream may ask for.
    static constexpr int32_t MAX_STREAM_CAPACITY = 1 << 16;

    explicit Queue(int32_t capacity);
    Queue(int32_t capacity, bool pooled);
    virtual ~Queue() = default;

    // Drops the object when the queue is full.
    virtual void put(ObjectRef object);
    // The caller stays within the capacity and takes only what is there; a breach throws
    // core::IndexOutOfBoundsException and leaves the queue as it was.
    virtual ObjectRef putRef();
    virtual ObjectRef get();
    virtual ObjectRef peek(int32_t i);
    virtual ObjectRef peekLast();
    virtual void prefill(int32_t slot, ObjectRef object);
    virtual int32_t getCount();
    virtual void setEmpty();
    virtual bool isEmpty();
    // Capacity, count, head, tail, the pooled flag, then the queued objects from head onward (not
    // pooled) or every slot's object (pooled), each as a serialised object.
    virtual void serialize(platform::DataOutputStream& out);

    // Reads a queue written by serialize. A capacity out of 1 .. MAX_STREAM_CAPACITY, a count,
    // head or tail that no queue of that capacity can have throws core::IOException.
    static std::shared_ptr<Queue> deserialize(platform::DataInputStream& in);

    int32_t getCapacity() const { return capacity; }
    int32_t getHead() const { return head; }
    int32_t getTail() const { return tail; }
    bool isPooled() const { return pooled; }
    // The object in a slot, queued or not.
    ObjectRef slot(int32_t i) const { return (*elements)[i]; }

    int32_t capacity;
    std::shared_ptr<Array<ObjectRef>> elements;
    int32_t head = 0;
    int32_t tail = 0;
    int32_t count = 0;
    bool pooled;

  private:
    int32_t advance(int32_t index) const { return index + 1 >= capacity ? 0 : index + 1; }
};

}  // namespace core::util
