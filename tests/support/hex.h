// Hex text of bytes, for comparing binary results with known answers.
#ifndef SHEAF_TESTS_SUPPORT_HEX_H
#define SHEAF_TESTS_SUPPORT_HEX_H

#include <cstddef>
#include <string>

namespace sheaf_test {

// Two lower-case hex digits a byte.
std::string to_hex(const unsigned char* bytes, size_t length);
// Bytes from a text of hexadecimal digits (other characters skipped).
std::string from_hex(const std::string& hex);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_HEX_H
