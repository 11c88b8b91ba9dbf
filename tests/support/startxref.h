// The last "startxref" of a PDF file's bytes, as a reader finds it.
#ifndef SHEAF_TESTS_SUPPORT_STARTXREF_H
#define SHEAF_TESTS_SUPPORT_STARTXREF_H

#include <string>

namespace sheaf_test {

struct Startxref {
  size_t keyword = std::string::npos;  // where the keyword starts; npos: none
  long long offset = -1;               // the number after it; -1 when none follows
};

Startxref last_startxref(const std::string& bytes);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_STARTXREF_H
