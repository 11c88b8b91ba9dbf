// Growing texts through the context's allocator.
#include <stdarg.h>
#include <string.h>

#include "writer/core/context.h"

// Zeroing leaves data null, length and capacity 0 and failed clear, so the first reserve allocates
// a block of at least 256 bytes.
void pdw_text_init(PdwText* text) {
  memset(text, 0, sizeof *text);
}

void pdw_text_free(PdwContext* ctx, PdwText* text) {
  pdw_free(ctx, text->data);
  pdw_text_init(text);
}

// Keeps the block and its capacity for reuse; only the length goes back to 0, and the text stays
// NUL-terminated when it has a block.
void pdw_text_clear(PdwText* text) {
  text->length = 0;
  if (text->data) text->data[0] = 0;
}

// Room for more bytes and the NUL. Result 1, or 0 (and failed set).
int pdw_text_reserve(PdwContext* ctx, PdwText* text, size_t more) {
  // The failed flag is sticky: after one refused allocation, every later reserve and append on
  // this text fails, so a chain of appends joined by && stops at the first failure.
  if (text->failed) return 0;
  // Keeps need at or below SIZE_MAX / 2, so neither length + more + 1 nor the doubling below can
  // wrap.
  if (more > SIZE_MAX / 2 - text->length - 1) {
    text->failed = 1;
    return 0;
  }
  size_t need = text->length + more + 1;
  if (need <= text->capacity) return 1;
  // Doubles from the current capacity, or from 256 for an empty text. For example, length 300 and
  // more 300 give need 601, and capacity goes 256, 512, 1024.
  size_t capacity = text->capacity ? text->capacity : 256;
  while (capacity < need) capacity *= 2;
  char* block = (char*)pdw_realloc_array(ctx, text->data, capacity, 1);
  if (!block) {
    text->failed = 1;
    return 0;
  }
  text->data = block;
  text->capacity = capacity;
  // A first block holds no bytes yet, so the NUL at length is written here to keep data a valid
  // string.
  text->data[text->length] = 0;
  return 1;
}

int pdw_text_append(PdwContext* ctx, PdwText* text, const void* bytes, size_t length) {
  if (!pdw_text_reserve(ctx, text, length)) return 0;
  if (length) memcpy(text->data + text->length, bytes, length);
  text->length += length;
  text->data[text->length] = 0;
  return 1;
}

int pdw_text_append_str(PdwContext* ctx, PdwText* text, const char* s) {
  return pdw_text_append(ctx, text, s, s ? strlen(s) : 0);
}

int pdw_text_insert(PdwContext* ctx, PdwText* text, size_t at, const void* bytes, size_t length) {
  // A position past the end is clamped, so the insert becomes an append.
  if (at > text->length) at = text->length;
  if (!pdw_text_reserve(ctx, text, length)) return 0;
  // Moves the tail and its NUL up by length bytes to open the gap.
  memmove(text->data + at + length, text->data + at, text->length - at + 1);
  memcpy(text->data + at, bytes, length);
  text->length += length;
  return 1;
}

// Formats with the writer's formatter (pdw_vformat) and appends.
int pdw_text_vprintf(PdwContext* ctx, PdwText* text, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  // The first pass only measures the output with no buffer. It consumes args, so the copy "again"
  // serves the second pass, which writes into the reserved room.
  size_t n = pdw_vformat(ctx, NULL, 0, format, args);
  int ok = pdw_text_reserve(ctx, text, n);
  if (ok) {
    pdw_vformat(ctx, text->data + text->length, n + 1, format, again);
    text->length += n;
  }
  va_end(again);
  return ok;
}

int pdw_text_printf(PdwContext* ctx, PdwText* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int ok = pdw_text_vprintf(ctx, text, format, args);
  va_end(args);
  return ok;
}
