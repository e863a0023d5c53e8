// Assembler expressions: terms (symbols, the location counter *, self-defining terms
// decimal, X'..', B'..' and C'..', length attributes L'SYMBOL, literals), the operators
// + - * / and parentheses. A value is absolute or relocatable: it carries, per section, how
// many times that section's origin is added in, so that A-B of one section is absolute and
// A+B is not simply relocatable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vmasm {

struct Relocation {
  int section;
  int count;
};

// The sections of a value with their counts. Nearly every value has none or one: those are
// held in place, so that copying a value (each symbol looked up) allocates nothing.
class Relocations {
 public:
  Relocations() = default;
  explicit Relocations(Relocation r) : size_(1) { inPlace_[0] = r; }
  Relocations(std::initializer_list<Relocation> list) {
    for (const Relocation& r : list) push_back(r);
  }
  Relocations(const Relocations& o) : size_(o.size_) {
    std::copy(o.inPlace_, o.inPlace_ + kInPlace, inPlace_);
    if (o.more_) more_ = std::make_unique<std::vector<Relocation>>(*o.more_);
  }
  Relocations(Relocations&& o) noexcept : size_(o.size_), more_(std::move(o.more_)) {
    std::copy(o.inPlace_, o.inPlace_ + kInPlace, inPlace_);
    o.size_ = 0;  // left empty
  }
  Relocations& operator=(const Relocations& o) {
    if (this != &o) {
      std::copy(o.inPlace_, o.inPlace_ + kInPlace, inPlace_);
      size_ = o.size_;
      more_ = o.more_ ? std::make_unique<std::vector<Relocation>>(*o.more_) : nullptr;
    }
    return *this;
  }
  Relocations& operator=(Relocations&& o) noexcept {
    if (this != &o) {
      std::copy(o.inPlace_, o.inPlace_ + kInPlace, inPlace_);
      size_ = o.size_;
      more_ = std::move(o.more_);
      o.size_ = 0;
    }
    return *this;
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  Relocation* begin() { return more_ ? more_->data() : inPlace_; }
  Relocation* end() { return begin() + size_; }
  const Relocation* begin() const { return more_ ? more_->data() : inPlace_; }
  const Relocation* end() const { return begin() + size_; }
  Relocation& operator[](size_t i) { return begin()[i]; }
  const Relocation& operator[](size_t i) const { return begin()[i]; }
  void push_back(const Relocation& r) {
    if (!more_ && size_ < kInPlace) {
      inPlace_[size_++] = r;
      return;
    }
    if (!more_) more_ = std::make_unique<std::vector<Relocation>>(inPlace_, inPlace_ + size_);
    more_->push_back(r);
    ++size_;
  }
  // Drops the sections whose count has come to 0.
  void dropZeroCounts() {
    Relocation* kept = begin();
    for (const Relocation& r : *this)
      if (r.count != 0) *kept++ = r;
    size_ = uint32_t(kept - begin());
    if (more_) {
      more_->resize(size_);
      if (size_ <= kInPlace) {
        std::copy(more_->begin(), more_->end(), inPlace_);
        more_.reset();
      }
    }
  }

 private:
  static constexpr uint32_t kInPlace = 1;
  Relocation inPlace_[kInPlace] = {};
  uint32_t size_ = 0;
  std::unique_ptr<std::vector<Relocation>> more_;  // all of them, once there are more
};

struct Value {
  int64_t value = 0;  // the absolute value, or the offset from the section origins
  Relocations relocations;

  static Value absolute(int64_t v) { return Value{v, {}}; }
  static Value relocatable(int section, int64_t offset) {
    return Value{offset, Relocations(Relocation{section, 1})};
  }
  bool isAbsolute() const { return relocations.empty(); }
  bool isSimple() const { return relocations.size() == 1 && relocations[0].count == 1; }
  int section() const { return isSimple() ? relocations[0].section : -1; }
};

// What an expression needs from the assembly. Each call returns false with `error` set when
// the item has no value at this point.
class ExpressionContext {
 public:
  virtual ~ExpressionContext() = default;
  virtual bool symbol(const std::string& name, Value& value, std::string& error) = 0;
  virtual bool lengthAttribute(const std::string& name, int64_t& length, std::string& error) = 0;
  virtual bool locationCounter(Value& value, std::string& error) = 0;
  // The literal starting at text[pos] ('='): its address and length; `end` receives the
  // position after it.
  virtual bool literal(std::string_view text, size_t pos, size_t& end, Value& value,
                       int64_t& length, std::string& error) = 0;
  // The code of a character in the program's character set; -1 when it has none.
  virtual int characterCode(unsigned char c) = 0;
  // The type, length and scale of the constant that defines symbol `name`, for I' and S'.
  virtual bool constantAttributes(const std::string& name, char& type, int64_t& length,
                                  int64_t& scale, std::string& error) {
    (void)name, (void)type, (void)length, (void)scale;
    error = "I' and S' are not available here";
    return false;
  }
};

struct Expression {
  Value value;
  size_t end = 0;          // position after the expression
  bool hasLength = false;  // the leftmost term has a length attribute
  int64_t length = 0;      // ... and this is it
};

// Evaluates the expression that starts at text[pos] and stops before the first character
// that cannot continue it.
bool evaluate(std::string_view text, size_t pos, ExpressionContext& context, Expression& out,
              std::string& error);

// Evaluates all of `text` as one expression.
bool evaluateAll(std::string_view text, ExpressionContext& context, Expression& out,
                 std::string& error);

// A quoted string of a self-defining term or constant, starting at the opening quote
// text[pos]: fills `body` with '' and && taken as single characters; `end` is the position
// after the closing quote.
bool quotedString(std::string_view text, size_t pos, std::string& body, size_t& end,
                  std::string& error);

// The message for a source character that has no code in the program's character set.
std::string noCode(char c);

}  // namespace vmasm
