#include "app/copy/object_text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int new_text_buffer(int block_size, char** text, int* capacity, int* length) {
  if (block_size <= kTextSlack) block_size = kTextSlack + kTextSlack;
  *text = (char*)malloc((size_t)block_size);
  *length = 0;
  if (!*text) {
    *capacity = 0;
    return 0;
  }
  (*text)[0] = '\0';
  *capacity = block_size - kTextSlack;
  return 1;
}

void free_text_buffer(char** text, int* capacity, int* length) {
  free(*text);
  *text = nullptr;
  *capacity = 0;
  *length = 0;
}

namespace {

// Enlarges the block so that capacity exceeds `needed`; the text stays
// where it is on failure.
int enlarge(char** text, int* capacity, long needed) {
  long grown = (needed / kTextSlack + 1) * (long)kTextSlack;
  if (grown > INT_MAX - kTextSlack) return 0;
  char* moved = (char*)realloc(*text, (size_t)(grown + kTextSlack));
  if (!moved) return 0;
  *text = moved;
  *capacity = (int)grown;
  return 1;
}

}  // namespace

char* grow_text_buffer(char* text, int* capacity, int* length) {
  if (!text || *length < *capacity) return text;
  if (!enlarge(&text, capacity, *length)) {
    free(text);
    *capacity = 0;
    *length = 0;
    return nullptr;
  }
  return text;
}

int reserve_text(char** text, int* capacity, int* length, long more) {
  if (!*text || more < 0) return 0;
  // The block holds capacity + kTextSlack bytes: the text, `more` bytes and the NUL.
  long needed = (long)*length + more + 1;
  if (needed <= (long)*capacity + kTextSlack) return 1;
  if (needed > INT_MAX) return 0;
  return enlarge(text, capacity, needed);
}

int append_text(char** text, int* capacity, int* length, const char* bytes, long count) {
  if (count < 0 || !reserve_text(text, capacity, length, count)) return 0;
  if (count > 0) memcpy(*text + *length, bytes, (size_t)count);
  *length += (int)count;
  (*text)[*length] = '\0';
  return 1;
}

int append_text(char** text, int* capacity, int* length, const char* string) {
  return append_text(text, capacity, length, string, (long)strlen(string));
}

int append_textf(char** text, int* capacity, int* length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int needed = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (needed < 0 || !reserve_text(text, capacity, length, needed)) return 0;
  va_start(args, format);
  vsnprintf(*text + *length, (size_t)needed + 1, format, args);
  va_end(args);
  *length += needed;
  return 1;
}

void write_escaped_name(const char* name, char** cursor) {
  static const char digits[] = "0123456789abcdef";
  char* out = *cursor;
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
    unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      *out++ = (char)c;
    } else {
      *out++ = '#';
      *out++ = digits[c >> 4];
      *out++ = digits[c & 15];
    }
  }
  *out++ = ' ';
  *out = '\0';
  *cursor = out;
}
