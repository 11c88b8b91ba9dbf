// Hex text of bytes, for comparing binary results with known answers.
#ifndef SHEAF_TESTS_SUPPORT_HEX_H
#define SHEAF_TESTS_SUPPORT_HEX_H

#include <cstddef>
#include <string>

namespace sheaf_test {

// Two lower-case hex digits a byte.
std::string to_hex(const unsigned char* bytes, size_t length);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_HEX_H
