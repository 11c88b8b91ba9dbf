// PDF strings and names: literal strings, text strings (8-bit or UTF-16
// with FE FF), escaped names, hex strings and encrypted hex strings.
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Escaped in pieces, each escaped into a chunk that the worst case fills.
void pdw_write_literal_string(PdwContext* ctx, const void* bytes, size_t length) {
  if (!pdw_context_valid(ctx)) return;
  const unsigned char* p = (const unsigned char*)bytes;
  char chunk[256];
  pdw_write_char(ctx, '(');
  for (size_t i = 0; i < length; i += sizeof chunk / 2) {
    size_t n = length - i < sizeof chunk / 2 ? length - i : sizeof chunk / 2;
    pdw_write_bytes(ctx, chunk, pdw_syntax_escape_literal(p + i, n, chunk));
  }
  pdw_write_char(ctx, ')');
}

namespace {

int is_utf16_text(const char* text) {
  return (unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF;
}

}  // namespace

// Offset of the terminating pair of NUL bytes, scanning aligned 2-byte units.
size_t pdw_utf16_size(const char* text) {
  size_t i = 0;
  while (text[i] || text[i + 1]) i += 2;
  return i;
}

size_t pdw_text_size(const char* text) {
  if (!text) return 0;
  if (is_utf16_text(text)) return pdw_utf16_size(text) + 2;
  return strlen(text) + 1;
}

void pdw_write_text_string(PdwContext* ctx, const char* text) {
  if (!text) text = "";
  size_t size = pdw_text_size(text);
  size_t length = is_utf16_text(text) ? size - 2 : size - 1;
  pdw_write_literal_string(ctx, text, length);
}

void pdw_write_text_string_n(PdwContext* ctx, const char* text, size_t length) {
  if (!pdw_context_valid(ctx)) return;
  if (pdw_cipher_enabled(ctx)) {
    pdw_write_literal_string(ctx, text, length);
    return;
  }
  pdw_write_text_string(ctx, text);
}

void pdw_write_name_escaped(PdwContext* ctx, const void* bytes, size_t length) {
  if (!pdw_context_valid(ctx)) return;
  const unsigned char* p = (const unsigned char*)bytes;
  char chunk[255];
  for (size_t i = 0; i < length; i += sizeof chunk / 3) {
    size_t n = length - i < sizeof chunk / 3 ? length - i : sizeof chunk / 3;
    pdw_write_bytes(ctx, chunk, pdw_syntax_escape_name(p + i, n, chunk));
  }
}

// Two hex digits a byte, no brackets; lower-case digits when lower is not 0.
void pdw_write_hex_digits(PdwContext* ctx, const void* bytes, size_t length, int lower) {
  const unsigned char* p = (const unsigned char*)bytes;
  char chunk[256];
  while (length) {
    size_t n = length < sizeof chunk / 2 ? length : sizeof chunk / 2;
    char* end = pdw_format_hex(chunk, p, n, lower);
    pdw_write_bytes(ctx, chunk, (size_t)(end - chunk));
    p += n;
    length -= n;
  }
}

// Two upper-case hex digits a byte, no brackets.
void pdw_write_hex_bytes(PdwContext* ctx, const void* bytes, size_t length) {
  pdw_write_hex_digits(ctx, bytes, length, 0);
}

// The text encrypted for the object (number without the base), written as
// hex digits without the angle brackets. Result 1, or 0 on failure.
int pdw_write_encrypted_hex_string(PdwContext* ctx, int32_t object_number, int32_t generation,
                                   const char* text) {
  if (!pdw_context_valid(ctx) || !text) return 0;
  if (!pdw_cipher_begin(ctx, object_number + ctx->existing.base, generation)) return 0;
  unsigned char* cipher = NULL;
  size_t cipher_length = 0;
  if (!pdw_cipher_string(ctx, (const unsigned char*)text, strlen(text), &cipher, &cipher_length)) {
    return 0;
  }
  pdw_write_hex_bytes(ctx, cipher, cipher_length);
  pdw_free(ctx, cipher);
  return pdw_output_ok(ctx);
}

char* pdw_strdup(PdwContext* ctx, const char* text) {
  if (!text) return NULL;
  size_t size = pdw_text_size(text);
  char* copy = (char*)pdw_alloc(ctx, size + 1);
  if (!copy) return NULL;
  memcpy(copy, text, size);
  copy[size] = 0;
  return copy;
}

char* pdw_strdup_bytes(PdwContext* ctx, const char* text) {
  if (!text) return NULL;
  size_t size = strlen(text);
  char* copy = (char*)pdw_alloc(ctx, size + 1);
  if (!copy) return NULL;
  memcpy(copy, text, size + 1);
  return copy;
}

const char* pdw_getenv(const char* name) {
  return getenv(name);
}
