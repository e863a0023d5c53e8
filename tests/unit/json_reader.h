// A small JSON reader for test data: numbers, strings, arrays and objects into one value tree.
// Malformed text gives a value of kind Invalid rather than an exception.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vmtest::json {

// Text becomes a tree by recursive descent: the reader takes one value at its cursor and calls
// itself for the members of an object or array. An invalid part makes the enclosing values invalid
// up to the root. The kind tells which member holds the content, and a Bool keeps 1 or 0 in the
// number.
struct Value {
  enum Kind { Invalid, Null, Bool, Number, String, Array, Object } kind = Invalid;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> fields;

  // Gives null for a missing name and for a value that is not an object. The pointer leads into
  // this value and lasts no longer than it does.
  const Value* field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
  long integer() const { return long(number); }
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  Value parse() {
    Value v = value();
    skip();
    // Text left over makes the whole result Invalid, though what was read stays in it: "1 2" keeps
    // the number 1.
    if (i_ != s_.size()) v.kind = Value::Invalid;
    return v;
  }

 private:
  // Held by reference, so the text must outlive the reader.
  const std::string& s_;
  size_t i_ = 0;

  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips white space even when the character does not match, but leaves the other character
  // unread.
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  Value value() {
    skip();
    Value v;
    if (i_ >= s_.size()) return v;
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Value::Object;
      if (eat('}')) return v;
      do {
        Value key = value();
        if (key.kind != Value::String || !eat(':')) return {};
        Value item = value();
        if (item.kind == Value::Invalid) return {};
        // When a name occurs twice, emplace keeps the first value.
        v.fields.emplace(key.text, std::move(item));
      } while (eat(','));
      if (!eat('}')) return {};
    } else if (c == '[') {
      ++i_;
      v.kind = Value::Array;
      if (eat(']')) return v;
      do {
        Value item = value();
        if (item.kind == Value::Invalid) return {};
        v.items.push_back(std::move(item));
      } while (eat(','));
      if (!eat(']')) return {};
    } else if (c == '"') {
      ++i_;
      v.kind = Value::String;
      while (i_ < s_.size() && s_[i_] != '"') {
        // Passing over the backslash takes the next character as it is, so an escaped quote does
        // not end the string.
        if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
        v.text += s_[i_++];
      }
      if (i_ >= s_.size()) return {};
      ++i_;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      char* end = nullptr;
      v.number = std::strtod(s_.c_str() + i_, &end);
      v.kind = Value::Number;
      i_ = size_t(end - s_.c_str());
    } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
      v.kind = Value::Bool;
      v.number = s_[i_] == 't';
      i_ += s_[i_] == 't' ? 4 : 5;
    } else if (s_.compare(i_, 4, "null") == 0) {
      v.kind = Value::Null;
      i_ += 4;
    }
    return v;
  }
};

inline Value parse(const std::string& text) { return Reader(text).parse(); }

}  // namespace vmtest::json
