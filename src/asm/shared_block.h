// A block shared by the statements of one assembly (a source file's text, a macro call's
// context), freed with the last of them. Its count is a plain integer, not an atomic one: the
// statements of an assembly are used by one thread at a time, and a statement's copy costs
// an increment.
#pragma once

#include <cstddef>
#include <utility>

namespace vmasm {

template <typename T>
class SharedBlock {
 public:
  SharedBlock() = default;
  template <typename... Args>
  static SharedBlock make(Args&&... args) {
    SharedBlock s;
    s.block_ = new Block{T(std::forward<Args>(args)...), 1};
    return s;
  }
  SharedBlock(const SharedBlock& other) : block_(other.block_) {
    if (block_) ++block_->count;
  }
  SharedBlock(SharedBlock&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedBlock& operator=(SharedBlock other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedBlock() {
    if (block_ && --block_->count == 0) delete block_;
  }

  T* get() const { return block_ ? &block_->value : nullptr; }
  T& operator*() const { return block_->value; }
  T* operator->() const { return &block_->value; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  struct Block {
    T value;
    size_t count;
  };
  Block* block_ = nullptr;
};

}  // namespace vmasm
