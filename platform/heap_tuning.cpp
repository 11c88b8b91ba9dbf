#include "platform/heap_tuning.h"

#include <cstdlib> // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tune_heap_for_repeated_work()
{
#if defined(__GLIBC__)
    // Grow the heap in steps of 1 MiB beyond the request, and give the top
    // back only when 4 MiB of it are free.
    mallopt(M_TOP_PAD, 256 << 10);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
}
