// The Boolean operations AND, OR and exclusive OR, a byte or a word at a time, shared by the
// register and storage forms (logical.cpp) and the storage-immediate ones
// (storage_immediate.cpp).
#pragma once

#include <cstdint>

namespace vm {

enum class Boolean { And, Or, Xor };

template <Boolean B, typename V>
constexpr V combined(V a, V b) {
  if constexpr (B == Boolean::And) return V(a & b);
  if constexpr (B == Boolean::Or) return V(a | b);
  if constexpr (B == Boolean::Xor) return V(a ^ b);
}

}  // namespace vm
