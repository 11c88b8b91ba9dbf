// Five-letter names for temporary copies of opened files.
#ifndef SHEAF_APP_DOCUMENT_TEMPORARY_NAME_H
#define SHEAF_APP_DOCUMENT_TEMPORARY_NAME_H

// Writes five capital letters and a NUL at out (6 bytes), made from the
// system's millisecond tick count.
void make_temporary_name(char* out);

// The same from a given tick count: the i-th letter (i = 0..4) comes from
// the character code, modulo 26, of the (i + 1)-th digit from the end of the
// count's decimal text (code 0 before its start), as an index into the
// writer's permutation of A to Z.
void make_temporary_name_from(unsigned long tick, char* out);

#endif  // SHEAF_APP_DOCUMENT_TEMPORARY_NAME_H
