/*
 * Corrupts bytes at positions and values drawn from a linear congruential generator over seed.
 */
#include "support/damage.h"

namespace sheaf_test {

void corrupt_bytes(std::string& text, unsigned& seed, int count, std::size_t limit) {
  std::size_t range = limit && limit < text.size() ? limit : text.size();
  // An empty range leaves seed as it was.
  if (range == 0) return;
  for (int i = 0; i < count; i++) {
    seed = seed * 1103515245u + 12345u;
    text[(seed >> 8) % range] = (char)(seed >> 20);
  }
}

}  // namespace sheaf_test
