// How the C library's heap gives memory back to the system.
#ifndef SHEAF_PLATFORM_HEAP_TUNING_H
#define SHEAF_PLATFORM_HEAP_TUNING_H

// Keeps freed memory at the top of the heap for reuse instead of returning
// it at once: a split builds and frees the same tables for every part, and
// shrinking and growing the heap again for each part costs system calls and
// page faults. Call once at start-up.
void tune_heap_for_repeated_work();

#endif  // SHEAF_PLATFORM_HEAP_TUNING_H
