/*
 * Stores entries in a ring of slots: put and putRef use the slot at tail, get takes from the one
 * at head, and both indexes wrap to 0 at the capacity. The tail stays at (head + count) %
 * capacity. Since head equals tail both when the queue is empty and when it is full, count tells
 * the two apart. A pooled queue can be filled with prefill and then cycles the same objects
 * through putRef and get.
 */
#include "core/util/Queue.h"

#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace core::util {

Queue::Queue(int32_t capacity) : Queue(capacity, false) {}

Queue::Queue(int32_t capacity, bool pooled) : capacity(capacity), pooled(pooled) {
    if (capacity < 0) throw IndexOutOfBoundsException("queue capacity " + std::to_string(capacity));
    elements = std::make_shared<Array<ObjectRef>>(static_cast<std::size_t>(capacity));
}

void Queue::put(ObjectRef object) {
    if (count >= capacity) return;
    (*elements)[tail] = std::move(object);
    tail = advance(tail);
    count++;
}

ObjectRef Queue::putRef() {
    if (count >= capacity)
        throw IndexOutOfBoundsException("queue of capacity " + std::to_string(capacity) + " is full");
    // The slot keeps its reference and the count takes it in at once, so the caller fills an
    // object that is already in the queue.
    ObjectRef object = (*elements)[tail];
    tail = advance(tail);
    count++;
    return object;
}

ObjectRef Queue::get() {
    if (count < 1) throw IndexOutOfBoundsException("queue is empty");
    ObjectRef object = (*elements)[head];
    // A pooled slot keeps its object so that putRef can hand it out again; otherwise the queue
    // lets go of its reference here.
    if (!pooled) (*elements)[head] = nullptr;
    head = advance(head);
    count--;
    return object;
}

ObjectRef Queue::peek(int32_t i) {
    if (i < 0 || i >= count)
        throw IndexOutOfBoundsException("queue entry " + std::to_string(i) + " of " + std::to_string(count));
    // Entry i counts from the head: with capacity 4 and head 3, entry 1 is (3 + 1) % 4, slot 0.
    // The sum is formed in 64 bits so that it cannot overflow.
    return (*elements)[(int64_t(head) + i) % capacity];
}

ObjectRef Queue::peekLast() { return peek(count - 1); }

// The slot is a plain array index, not an offset from head, and count, head and tail stay as they
// are.
void Queue::prefill(int32_t slot, ObjectRef object) { (*elements)[slot] = std::move(object); }

int32_t Queue::getCount() { return count; }

void Queue::setEmpty() {
    while (!isEmpty()) get();
}

bool Queue::isEmpty() { return count == 0; }

void Queue::serialize(platform::DataOutputStream& out) {
    out.writeInt(capacity);
    out.writeInt(count);
    out.writeInt(head);
    out.writeInt(tail);
    out.writeBoolean(pooled);
    if (pooled) {
        for (int32_t i = 0; i < capacity; i++) RM::serializeObject(out, (*elements)[i]);
    } else {
        for (int32_t i = 0; i < count; i++) RM::serializeObject(out, peek(i));
    }
}

std::shared_ptr<Queue> Queue::deserialize(platform::DataInputStream& in) {
    const int32_t capacity = in.readInt();
    const int32_t count = in.readInt();
    const int32_t head = in.readInt();
    const int32_t tail = in.readInt();
    const bool pooled = in.readBoolean();
    auto bad = [&](const std::string& what) {
        return IOException("queue stream: " + what + " (capacity " + std::to_string(capacity) + ", count " +
                           std::to_string(count) + ", head " + std::to_string(head) + ", tail " +
                           std::to_string(tail) + ")");
    };
    // The capacity is tested first because the tail check divides by it. Capacity 4, head 3 and
    // count 2 require tail 1.
    if (capacity < 1 || capacity > MAX_STREAM_CAPACITY) throw bad("bad capacity");
    if (count < 0 || count > capacity) throw bad("bad count");
    if (head < 0 || head >= capacity) throw bad("bad head");
    if (tail != (int64_t(head) + count) % capacity) throw bad("tail does not follow head and count");
    // Every object takes at least its six header bytes.
    const int64_t objects = pooled ? capacity : count;
    if (objects * 6 > in.available()) throw bad("more objects than bytes left");
    auto queue = std::make_shared<Queue>(capacity, pooled);
    queue->count = count;
    queue->head = head;
    queue->tail = tail;
    if (pooled) {
        for (int32_t i = 0; i < capacity; i++) (*queue->elements)[i] = RM::deserialize(in);
    } else {
        for (int32_t i = 0, s = head; i < count; i++, s = queue->advance(s))
            (*queue->elements)[s] = RM::deserialize(in);
    }
    return queue;
}

}  // namespace core::util
