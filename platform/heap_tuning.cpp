#include "platform/heap_tuning.h"

#include <cstdlib>  // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tune_heap_for_repeated_work() {
#if defined(__GLIBC__)
  // Grow the heap in steps of 256 KiB beyond the request, give the top
  // back only when 2 MiB of it are free, and keep blocks up to 1 MiB (the
  // output buffer of each part) in the heap rather than mapping and
  // unmapping them one by one.
  mallopt(M_TOP_PAD, 256 << 10);
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
