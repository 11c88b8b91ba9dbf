// The object text buffer: PDF text of objects built in memory before it is
// written. Three values travel together: the text pointer, an int capacity
// and an int length (bytes written, not counting the NUL that always ends
// the text). The heap block (C library malloc) is always kTextSlack bytes
// larger than the capacity; the text pointer may change when it grows.
#ifndef SHEAF_APP_COPY_OBJECT_TEXT_H
#define SHEAF_APP_COPY_OBJECT_TEXT_H

#include <cstddef>

enum {
  kTextSlack = 32768,      // room kept beyond the capacity
  kTextStartBlock = 65536  // usual first block: capacity 32768
};

// Starts a buffer in a block of block_size bytes (at least kTextSlack + 1);
// capacity := block_size - kTextSlack, length := 0, text empty.
// Gives 1, or 0 when the block cannot be allocated (*text is then null).
int new_text_buffer(int block_size, char** text, int* capacity, int* length);

// Frees the block and clears the three values.
void free_text_buffer(char** text, int* capacity, int* length);

// The growth rule, called after each value is appended: when length is at
// least capacity, capacity := (length / kTextSlack + 1) * kTextSlack and the
// block is reallocated to capacity + kTextSlack bytes. Gives the (possibly
// moved) text; null when the block could not be enlarged (the old block is
// then freed and the values cleared).
char* grow_text_buffer(char* text, int* capacity, int* length);

// Makes room for `more` further bytes and the NUL, whatever their number.
// Gives 1, or 0 when the block cannot be enlarged (the text is kept as it is).
int reserve_text(char** text, int* capacity, int* length, long more);

// Appends bytes (and keeps the NUL after them). Gives 1, or 0 when out of memory.
int append_text(char** text, int* capacity, int* length, const char* bytes, long count);
int append_text(char** text, int* capacity, int* length, const char* string);
// Appends printf-style formatted text.
int append_textf(char** text, int* capacity, int* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Writes the bytes of a name at *cursor, every byte that is not an ASCII
// letter or digit as "#" and two lowercase hexadecimal digits, then a blank
// and a NUL; *cursor is left on the NUL. The caller provides
// 3 * strlen(name) + 2 bytes.
void write_escaped_name(const char* name, char** cursor);

#endif  // SHEAF_APP_COPY_OBJECT_TEXT_H
