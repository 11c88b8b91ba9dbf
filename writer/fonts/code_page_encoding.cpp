// The encoding of an 8-bit code page: its characters read through iconv,
// each named through the glyph-name tables, so that a font shows text in
// that code page with the glyphs of its own characters.
#include <string.h>

#include "platform/code_page.h"
#include "writer/core/context.h"

namespace {

// Fills the Unicode table and the glyph names from the code page's
// characters. Result 1, or 0 when memory runs out.
int name_code_page_characters(PdwContext* ctx, PdwEncoding* encoding,
                              const uint32_t characters[256]) {
  uint16_t* unicode = (uint16_t*)pdw_alloc_array(ctx, 256, sizeof(uint16_t));
  encoding->unicode = unicode;
  if (!unicode) return 0;
  for (int code = 0; code < 256; code++) {
    uint32_t value = characters[code];
    // Control characters have no glyph; the tables hold no value past 16 bits.
    if (value < 0x20 || (value >= 0x7F && value < 0xA0) || value > 0xFFFF) continue;
    unicode[code] = (uint16_t)value;
    const char* name = pdw_unicode_to_glyph_name(ctx, value);
    if (name && !(encoding->glyph_names[code] = pdw_strdup_bytes(ctx, name))) return 0;
  }
  return 1;
}

}  // namespace

int32_t pdw_code_page_encoding(PdwContext* ctx, const char* code_page) {
  if (!pdw_context_valid(ctx) || !code_page || !*code_page) return PDW_ENCODING_LOAD_FAILED;
  for (int32_t i = 0; i < PDW_ENCODING_SLOTS && ctx->encodings.slots[i]; i++) {
    const PdwEncoding* known = ctx->encodings.slots[i];
    if (known->code_page && strcmp(known->name, code_page) == 0) return i;
  }
  uint32_t characters[256];
  if (!code_page_characters(code_page, characters)) return PDW_ENCODING_LOAD_FAILED;
  int32_t slot = pdw_free_encoding_slot(ctx, code_page);
  if (slot < 0) return PDW_ENCODING_LOAD_FAILED;
  PdwEncoding* encoding = (PdwEncoding*)pdw_alloc(ctx, sizeof *encoding);
  if (!encoding) return PDW_ENCODING_LOAD_FAILED;
  encoding->code_page = 1;
  encoding->name = pdw_strdup_bytes(ctx, code_page);
  if (!encoding->name || !name_code_page_characters(ctx, encoding, characters)) {
    pdw_free_encoding(ctx, encoding);
    return PDW_ENCODING_LOAD_FAILED;
  }
  ctx->encodings.slots[slot] = encoding;
  return slot;
}
