#include "support/startxref.h"

#include <stdlib.h>

namespace sheaf_test {

// The number after the keyword, blanks skipped, as strtoll reads it.
Startxref last_startxref(const std::string& bytes) {
  Startxref found;
  found.keyword = bytes.rfind("startxref");
  if (found.keyword == std::string::npos) return found;
  const char* start = bytes.c_str() + found.keyword + 9;
  char* end = nullptr;
  long long offset = strtoll(start, &end, 10);
  if (end != start) found.offset = offset;
  return found;
}

}  // namespace sheaf_test
