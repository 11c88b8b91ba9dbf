// Test-only inflation of deflate-coded stream bodies.
#ifndef SHEAF_TESTS_SUPPORT_INFLATE_H
#define SHEAF_TESTS_SUPPORT_INFLATE_H

#include <string>

// The data of a whole zlib stream; a stream that does not end properly is
// reported as a test failure (the bytes inflated so far are returned).
std::string inflate_all(const std::string& data);

#endif  // SHEAF_TESTS_SUPPORT_INFLATE_H
