#include "platform/text_case.h"

#include <stdint.h>

namespace {

// The byte with A to Z taken as a to z.
int folded(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b;
}

}  // namespace

int compare_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int ca = folded(a[i]);
    int cb = folded(b[i]);
    if (ca != cb) return ca - cb;
    if (!ca) return 0;
  }
  return 0;
}

int compare_ignoring_case(const char* a, const char* b) {
  return compare_ignoring_case(a, b, SIZE_MAX);
}
