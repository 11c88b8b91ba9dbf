/*
 * Turns the monotonic clock's millisecond count into a five-letter name: the character codes of
 * its last five decimal digits, last digit first, go to the writer's tag-letter routine.
 */
#include "app/document/temporary_name.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

void make_temporary_name_from(unsigned long tick, char* out) {
  char digits[32];
  int count = snprintf(digits, sizeof(digits), "%lu", tick);
  unsigned char codes[5];
  for (int i = 0; i < 5; ++i) {
    // Positions before the text give code 0; for tick 42 (count 2) the codes are '2', '4', 0, 0,
    // 0.
    int at = count - 1 - i;
    codes[i] = at >= 0 ? (unsigned char)digits[at] : 0;
  }
  // The letters of the writer's resource tags.
  pdw_tag_letters(codes, out);
}

void make_temporary_name(char* out) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds: seconds times 1000 plus the truncated nanoseconds divided by a million.
  unsigned long tick = (unsigned long)now.tv_sec * 1000UL + (unsigned long)(now.tv_nsec / 1000000L);
  make_temporary_name_from(tick, out);
}
