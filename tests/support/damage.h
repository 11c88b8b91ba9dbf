// Damaged copies of good inputs, for the tests that feed readers of outside
// data with corrupted files. A fixed seed makes every run the same.
#ifndef SHEAF_TESTS_SUPPORT_DAMAGE_H
#define SHEAF_TESTS_SUPPORT_DAMAGE_H

#include <cstddef>
#include <string>

namespace sheaf_test {

// Overwrites count bytes of text at pseudo-random positions below limit
// (0: anywhere) with pseudo-random values; seed moves on.
void corrupt_bytes(std::string& text, unsigned& seed, int count, std::size_t limit = 0);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_DAMAGE_H
