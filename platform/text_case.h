// Comparing texts without regard to case: the one comparison of the program
// and the writer (file extensions, keywords, code-page names, folder order).
// Only A to Z and a to z are folded, whatever the locale.
#ifndef SHEAF_PLATFORM_TEXT_CASE_H
#define SHEAF_PLATFORM_TEXT_CASE_H

#include <stddef.h>

// Compares at most n bytes of a and b (up to a NUL) with A to Z taken as a
// to z: the difference of the first bytes that differ so, or 0.
int compare_ignoring_case(const char* a, const char* b, size_t n);
// The same over whole texts.
int compare_ignoring_case(const char* a, const char* b);

#endif  // SHEAF_PLATFORM_TEXT_CASE_H
