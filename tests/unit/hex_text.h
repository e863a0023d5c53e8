// Bytes as upper-case hexadecimal text, for readable comparisons of object code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string hexText(const std::vector<uint8_t>& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X", x);
    s += buf;
  }
  return s;
}
