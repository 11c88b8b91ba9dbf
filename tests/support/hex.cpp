/*
 * Converts bytes to lower-case hex text and back.
 */
#include "support/hex.h"

namespace sheaf_test {

std::string to_hex(const unsigned char* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(length * 2);
  for (size_t i = 0; i < length; i++) {
    // High half first, so 0x4a gives "4a".
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    // Digits pair up across skipped characters: "4 a b" gives one byte 0x4a, and the last odd
    // digit is dropped.
    if (high < 0) {
      high = v;
    } else {
      out += (char)(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

}  // namespace sheaf_test
