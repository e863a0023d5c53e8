// The object bytes of one statement. An instruction's 2 to 6 bytes (and most constants) are
// held in place, so that a source of tens of thousands of statements does not allocate a
// block for each; longer ones are allocated. Reads as a contiguous range and converts to a
// std::vector<uint8_t>.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

namespace vmasm {

class ObjectBytes {
 public:
  ObjectBytes() = default;
  ObjectBytes(const ObjectBytes& o) { assign(o.data(), o.size()); }
  ObjectBytes(ObjectBytes&& o) noexcept { take(o); }
  ObjectBytes& operator=(const ObjectBytes& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  ObjectBytes& operator=(ObjectBytes&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ObjectBytes& operator=(const std::vector<uint8_t>& bytes) {
    assign(bytes.data(), bytes.size());
    return *this;
  }
  ~ObjectBytes() { release(); }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  uint8_t* data() { return capacity_ ? heap_ : inPlace_; }
  const uint8_t* data() const { return capacity_ ? heap_ : inPlace_; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  const uint8_t& operator[](size_t i) const { return data()[i]; }
  operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
  operator std::span<const uint8_t>() const { return {data(), size_}; }

  void assign(const uint8_t* bytes, size_t n) {
    resize(n);
    if (n) std::memmove(data(), bytes, n);
  }
  void assign(size_t n, uint8_t fill) {
    resize(n);
    std::fill(begin(), end(), fill);
  }
  void append(std::initializer_list<uint8_t> bytes) {
    size_t at = size_;
    resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), data() + at);
  }

 private:
  static constexpr size_t kInPlace = sizeof(uint8_t*);

  // `n` bytes, the first min(n, size) of them kept.
  void resize(size_t n) {
    if (n > (capacity_ ? capacity_ : kInPlace)) {
      size_t capacity = std::max(n, size_t(capacity_) * 2);
      uint8_t* bytes = new uint8_t[capacity];
      if (size_) std::memcpy(bytes, data(), size_);
      release();
      heap_ = bytes;
      capacity_ = uint32_t(capacity);
    }
    size_ = uint32_t(n);
  }
  void release() {
    if (capacity_) delete[] heap_;
    capacity_ = 0;
    size_ = 0;
  }
  void take(ObjectBytes& o) {
    std::memcpy(inPlace_, o.inPlace_, kInPlace);  // the bytes, or the pointer to them
    size_ = o.size_;
    capacity_ = o.capacity_;
    o.size_ = o.capacity_ = 0;
  }

  union {
    uint8_t inPlace_[kInPlace] = {};
    uint8_t* heap_;
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // 0: the bytes are in place
};

}  // namespace vmasm
