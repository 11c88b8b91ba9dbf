// A growing text through the context's allocator, for object texts that the
// writer assembles before writing them.
#ifndef SHEAF_WRITER_CORE_TEXT_BUFFER_H
#define SHEAF_WRITER_CORE_TEXT_BUFFER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

struct PdwContext;

struct PdwText {
  char* data;  // NUL-terminated while not null
  size_t length;
  size_t capacity;
  int32_t failed;  // an allocation failed; the text is incomplete
};

void pdw_text_init(PdwText* text);
void pdw_text_free(PdwContext* ctx, PdwText* text);
int pdw_text_reserve(PdwContext* ctx, PdwText* text, size_t more);
int pdw_text_append(PdwContext* ctx, PdwText* text, const void* bytes, size_t length);
int pdw_text_append_str(PdwContext* ctx, PdwText* text, const char* s);
int pdw_text_printf(PdwContext* ctx, PdwText* text, const char* format, ...);
int pdw_text_vprintf(PdwContext* ctx, PdwText* text, const char* format, va_list args);
int pdw_text_insert(PdwContext* ctx, PdwText* text, size_t at, const void* bytes, size_t length);
void pdw_text_clear(PdwText* text);

#endif  // SHEAF_WRITER_CORE_TEXT_BUFFER_H
