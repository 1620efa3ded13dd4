/*
 * Keeps keys and values in two parallel arrays, where the entry in slot k has its children in
 * slots 2k and 2k + 1. Slot 1 is the top, and slot 0 holds a sentinel key that upHeap writes.
 * insert appends behind the last entry and lets upHeap raise it; remove moves the last entry to
 * the top and lets downHeap sink it. Both loops compare keys through ordered, so the same code
 * serves either sign.
 */
#include "core/util/Heap.h"

#include "base/Arith.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace core::util {

Heap::Heap(int32_t capacity, int32_t sign) : sign(sign) {
    // Checked before the cast below, which would turn a negative capacity into a huge array
    // length.
    if (capacity < 0) throw IndexOutOfBoundsException("heap capacity " + std::to_string(capacity));
    keys = newArray<int32_t>(static_cast<std::size_t>(capacity) + 1);
    values = std::make_shared<Array<ObjectRef>>(static_cast<std::size_t>(capacity) + 1);
}

int32_t Heap::ordered(int32_t key) const { return arith::mul(sign, key); }

void Heap::requireEntries() const {
    if (count < 1) throw IndexOutOfBoundsException("heap is empty");
}

void Heap::insert(int32_t key, ObjectRef value) {
    if (count >= getCapacity())
        throw IndexOutOfBoundsException("heap of capacity " + std::to_string(getCapacity()) + " is full");
    count++;
    (*keys)[count] = key;
    (*values)[count] = std::move(value);
    upHeap(count);
}

ObjectRef Heap::remove() {
    requireEntries();
    // The top is copied before the last entry is moved out, as with one entry both are slot 1.
    ObjectRef top = (*values)[1];
    const int32_t lastKey = (*keys)[count];
    ObjectRef last = std::move((*values)[count]);
    (*values)[count] = nullptr;
    (*keys)[count] = 0;
    count--;
    if (count > 0) {
        (*keys)[1] = lastKey;
        (*values)[1] = std::move(last);
        downHeap(1);
    }
    return top;
}

int32_t Heap::peekKey() {
    requireEntries();
    return (*keys)[1];
}

ObjectRef Heap::peek() {
    requireEntries();
    return (*values)[1];
}

bool Heap::isEmpty() { return count < 1; }

void Heap::removeAll() {
    for (int32_t i = 1; i <= count; i++) {
        (*values)[i] = nullptr;
        (*keys)[i] = 0;
    }
    count = 0;
}

// Raises the entry in slot k by pulling smaller or equal parents down into the gap. With sign -1,
// a key 3 inserted under a 5 compares -5 <= -3, so the 5 sinks and the 3 becomes the top. An equal
// parent sinks too, so a newcomer passes parents with its own key.
void Heap::upHeap(int32_t k) {
    Array<int32_t>& key = *keys;
    Array<ObjectRef>& value = *values;
    const int32_t v = key[k];
    ObjectRef o = std::move(value[k]);
    key[0] = arith::mul(sign, 0x7FFFFFFF);
    // The sentinel alone stops the climb for every allowed key; k > 1 also stops it for the one
    // key the sentinel cannot exceed.
    while (k > 1 && ordered(key[k / 2]) <= ordered(v)) {
        key[k] = key[k / 2];
        value[k] = std::move(value[k / 2]);
        k /= 2;
    }
    key[k] = v;
    value[k] = std::move(o);
}

void Heap::downHeap(int32_t k) {
    Array<int32_t>& key = *keys;
    Array<ObjectRef>& value = *values;
    const int32_t v = key[k];
    ObjectRef o = std::move(value[k]);
    // Slots up to count / 2 have a child. With count 4, slot 2 has child 4 alone, and c < count
    // keeps slot 5 from being compared.
    while (k <= count / 2) {
        int32_t c = 2 * k;
        if (c < count && ordered(key[c]) < ordered(key[c + 1])) c++;
        if (ordered(key[c]) <= ordered(v)) break;
        key[k] = key[c];
        value[k] = std::move(value[c]);
        k = c;
    }
    key[k] = v;
    value[k] = std::move(o);
}

void Heap::serialize(platform::DataOutputStream& out) {
    out.writeInt(keys->length());
    out.writeInt(sign);
    out.writeInt(count);
    for (int32_t i = 1; i <= count; i++) {
        out.writeInt((*keys)[i]);
        RM::serializeObject(out, (*values)[i]);
    }
}

std::shared_ptr<Heap> Heap::deserialize(platform::DataInputStream& in) {
    const int32_t length = in.readInt();
    const int32_t sign = in.readInt();
    const int32_t n = in.readInt();
    if (length < 1 || length > MAX_STREAM_CAPACITY)
        throw IOException("heap stream: array length " + std::to_string(length));
    if (sign != 1 && sign != -1) throw IOException("heap stream: sign " + std::to_string(sign));
    if (n < 0 || n > length - 1)
        throw IOException("heap stream: count " + std::to_string(n) + " for array length " +
                          std::to_string(length));
    auto heap = std::make_shared<Heap>(length, sign);
    heap->count = n;
    // Entries were written in slot order, so they go back in place without upHeap.
    for (int32_t i = 1; i <= n; i++) {
        (*heap->keys)[i] = in.readInt();
        (*heap->values)[i] = RM::deserialize(in);
    }
    return heap;
}

}  // namespace core::util
