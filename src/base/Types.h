#pragma once
// Shared value types of the game: the runtime's exceptions, bounds-checked shared arrays and
// 16-bit strings. Everything the game hands around as "the array itself" is an ArrayRef.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The runtime's ordinary exception kind: frames catch and drop exactly this.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class IndexOutOfBoundsException : public Exception {
  public:
    using Exception::Exception;
};
class ArithmeticException : public Exception {
  public:
    using Exception::Exception;
};
class NullPointerException : public Exception {
  public:
    using Exception::Exception;
};
class IllegalArgumentException : public Exception {
  public:
    using Exception::Exception;
};
class IOException : public Exception {
  public:
    using Exception::Exception;
};

template <class T>
class Array {
  public:
    Array() = default;
    explicit Array(std::size_t n) : mData(n) {}
    Array(std::initializer_list<T> init) : mData(init) {}
    explicit Array(std::vector<T> v) : mData(std::move(v)) {}

    int32_t length() const { return static_cast<int32_t>(mData.size()); }
    T& operator[](int64_t i) {
        check(i);
        return mData[static_cast<std::size_t>(i)];
    }
    const T& operator[](int64_t i) const {
        check(i);
        return mData[static_cast<std::size_t>(i)];
    }
    T* data() { return mData.data(); }
    const T* data() const { return mData.data(); }
    std::vector<T>& vec() { return mData; }
    const std::vector<T>& vec() const { return mData; }
    auto begin() { return mData.begin(); }
    auto end() { return mData.end(); }
    auto begin() const { return mData.begin(); }
    auto end() const { return mData.end(); }

  private:
    void check(int64_t i) const {
        if (i < 0 || static_cast<uint64_t>(i) >= mData.size())
            throw IndexOutOfBoundsException("array index " + std::to_string(i) + " outside length " +
                                            std::to_string(mData.size()));
    }
    std::vector<T> mData;
};

template <class T>
using ArrayRef = std::shared_ptr<Array<T>>;

template <class T>
ArrayRef<T> newArray(std::size_t n) {
    return std::make_shared<Array<T>>(n);
}
template <class T>
ArrayRef<T> newArray(std::initializer_list<T> init) {
    return std::make_shared<Array<T>>(init);
}
template <class T>
ArrayRef<T> newArray(std::vector<T> v) {
    return std::make_shared<Array<T>>(std::move(v));
}

using ByteArray = ArrayRef<int8_t>;
using ShortArray = ArrayRef<int16_t>;
using IntArray = ArrayRef<int32_t>;
using String = std::u16string;

// UTF-8 <-> 16-bit code units (unpaired surrogates become U+FFFD on the way out).
String toString16(std::string_view utf8);
std::string toUtf8(std::u16string_view s);

}  // namespace core
