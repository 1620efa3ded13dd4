#pragma once
// Int keys to counted references by open addressing: parallel key and value arrays, a prime
// capacity, linear probing, and two reserved key values that mark free and removed slots. The
// table grows and never refuses an entry. V is the reference type held (null = V{}).
#include <cstdint>
#include <memory>
#include <vector>

#include "debug/Debug.h"

namespace core::util {

template <class V = std::shared_ptr<void>>
class HashtableFast {
  public:
    static constexpr int32_t HT_FREE = 0x7FFFFFFF;
    static constexpr int32_t HT_FREE_AGAIN = 0x7FFFFFFE;

    // The constants are compile-time values; the functions stay for the static set-up order.
    static void HashtableFast_globalStaticCreate() {}
    static void HashtableFast_globalStaticDestroy() {}

    explicit HashtableFast(int32_t n) {
        capacity = generatePrime(n < 0 ? 10 : n + 10);
        threshold = capacity - 10;
        keys.assign(static_cast<std::size_t>(capacity), HT_FREE);
        values.assign(static_cast<std::size_t>(capacity), V{});
    }
    virtual ~HashtableFast() = default;

    virtual void put(int32_t key, V value) {
        // A marker key would vanish into the table and miscount it.
        if (key >= HT_FREE_AGAIN) {
            debug::Debug::log("HashtableFast: refused reserved key", key);
            return;
        }
        int32_t i = getHashKey(key);
        while (keys[i] != key && keys[i] != HT_FREE && keys[i] != HT_FREE_AGAIN) i = next(i);
        if (keys[i] != key) {
            keys[i] = key;
            ++count;
        }
        values[i] = std::move(value);
        if (count >= threshold) resize();
    }

    virtual V get(int32_t key) const {
        int32_t i = find(key);
        return i < 0 ? V{} : values[i];
    }

    virtual V remove(int32_t key) {
        int32_t i = find(key);
        if (i < 0) return V{};
        V v = std::move(values[i]);
        values[i] = V{};
        keys[i] = HT_FREE_AGAIN;
        --count;
        return v;
    }

    virtual int32_t size() const { return count; }

    virtual void resetKeyEnumeration() { enumIndex = 0; }
    virtual bool advanceKeyEnumeration() {
        while (enumIndex < capacity) {
            if (keys[enumIndex] < HT_FREE_AGAIN) return true;
            ++enumIndex;
        }
        return false;
    }
    // The key at the enumeration position, then one step on; past the end it answers HT_FREE.
    virtual int32_t getKeyEnumeration() {
        if (enumIndex >= capacity) return HT_FREE;
        return keys[enumIndex++];
    }

    virtual void resize() {
        std::vector<int32_t> oldKeys = std::move(keys);
        std::vector<V> oldValues = std::move(values);
        int32_t c = capacity;
        capacity = generatePrime(c > (INT32_MAX - 10) / 2 ? INT32_MAX - 10 : 2 * c);
        threshold = capacity - 10;
        keys.assign(static_cast<std::size_t>(capacity), HT_FREE);
        values.assign(static_cast<std::size_t>(capacity), V{});
        count = 0;
        for (int32_t i = 0; i < c; ++i)
            if (oldKeys[i] < HT_FREE_AGAIN) put(oldKeys[i], std::move(oldValues[i]));
    }

    virtual int32_t generatePrime(int32_t m) const {
        while (!testPrime(m)) ++m;
        return m;
    }

    // Trial division by every i with 2 <= i < m, so 0, 1 and 2 count as prime.
    virtual bool testPrime(int32_t m) const {
        for (int32_t i = 2; i < m; ++i)
            if (m % i == 0) return false;
        return true;
    }

    // |key| mod capacity, taken in 64 bits so that -2^31 has a home slot too.
    virtual int32_t getHashKey(int32_t key) const {
        int64_t k = key;
        return static_cast<int32_t>((k < 0 ? -k : k) % capacity);
    }

    int32_t getCapacity() const { return capacity; }
    int32_t getThreshold() const { return threshold; }

  protected:
    int32_t next(int32_t i) const { return i + 1 == capacity ? 0 : i + 1; }
    // The slot holding key, or -1; gives up after capacity + 1 slots.
    int32_t find(int32_t key) const {
        if (key >= HT_FREE_AGAIN) return -1;
        int32_t i = getHashKey(key);
        for (int32_t n = 0; n <= capacity; ++n) {
            if (keys[i] == key) return i;
            if (keys[i] == HT_FREE) return -1;
            i = next(i);
        }
        return -1;
    }

    int32_t capacity = 0;
    int32_t count = 0;
    int32_t threshold = 0;
    std::vector<int32_t> keys;
    std::vector<V> values;
    int32_t enumIndex = 0;
};

}  // namespace core::util
