// Text in a TrueType font shown through two-byte codes: the UTF-8 text is
// read character by character; each character not met before becomes the
// font's next pair {glyph, Unicode value} and its code is the pair's
// index. Code 0 is the font's .notdef glyph. The subset program and the
// ToUnicode CMap are made from the pairs at document end.
#include <string.h>

#include "writer/core/context.h"

namespace {

// The next character of UTF-8 text at *at (advanced); a byte that does not
// start a well-formed sequence gives U+FFFD and moves on by one.
uint32_t next_utf8(const unsigned char* text, size_t length, size_t* at) {
  unsigned char b = text[*at];
  size_t n = b < 0x80                ? 0
             : b >= 0xF0 && b < 0xF5 ? 3
             : b >= 0xE0             ? 2
             : b >= 0xC2 && b < 0xE0 ? 1
                                     : 9;
  if (n == 9 || n > length - *at - 1) {
    (*at)++;
    return b < 0x80 ? b : 0xFFFD;
  }
  uint32_t value = n == 0 ? b : n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
  for (size_t i = 1; i <= n; i++) {
    unsigned char c = text[*at + i];
    if ((c & 0xC0) != 0x80) {
      (*at)++;
      return 0xFFFD;
    }
    value = (value << 6) | (c & 0x3Fu);
  }
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    (*at)++;
    return 0xFFFD;
  }
  *at += n + 1;
  return value;
}

// Appends a pair; the first pair of a font is its .notdef glyph. Result
// the new pair's code, or 0 when the font has no more codes or memory runs
// out.
int32_t add_pair(PdwContext* ctx, PdwFontEntry* entry, uint32_t glyph, uint32_t unicode) {
  if (entry->pair_count >= 0xFFFF) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "font %s: more than 65535 characters", entry->name);
    return 0;
  }
  if (entry->pair_count + 2 > entry->pair_capacity) {
    int32_t capacity = entry->pair_capacity ? entry->pair_capacity * 2 : PDW_FONT_PAIR_CAPACITY;
    int32_t* pairs =
        (int32_t*)pdw_realloc_array(ctx, entry->pairs, (size_t)capacity, 2 * sizeof(int32_t));
    if (!pairs) return 0;
    entry->pairs = pairs;
    entry->pair_capacity = capacity;
  }
  if (entry->pair_count == 0) {
    entry->pairs[0] = 0;
    entry->pairs[1] = 0;
    entry->pair_count = 1;
  }
  int32_t code = entry->pair_count++;
  entry->pairs[2 * code] = (int32_t)glyph;
  entry->pairs[2 * code + 1] = (int32_t)unicode;
  return code;
}

// The code of a character, making a pair for it when it is new; 0 when
// none can be had.
int32_t code_of(PdwContext* ctx, PdwFontEntry* entry, uint32_t unicode) {
  if (unicode < 0x10000) {
    if (!entry->pair_of_unicode) {
      entry->pair_of_unicode = (uint16_t*)pdw_alloc_array(ctx, 0x10000, sizeof(uint16_t));
      if (!entry->pair_of_unicode) return 0;
      memset(entry->pair_of_unicode, 0, 0x10000 * sizeof(uint16_t));
    }
    if (entry->pair_of_unicode[unicode]) return entry->pair_of_unicode[unicode];
  } else {
    for (int32_t i = 1; i < entry->pair_count; i++)
      if ((uint32_t)entry->pairs[2 * i + 1] == unicode) return i;
  }
  int32_t code = add_pair(ctx, entry, pdw_unicode_glyph(entry->tables, unicode), unicode);
  if (code && unicode < 0x10000) entry->pair_of_unicode[unicode] = (uint16_t)code;
  return code;
}

}  // namespace

int pdw_font_shows_unicode(const PdwFontEntry* entry) {
  if (!entry || !entry->tables || !entry->embed || entry->type != PDW_FONT_TRUETYPE) return 0;
  return entry->encoding == PDW_FONT_ENCODING_IDENTITY || pdw_charset_is_cjk(entry->charset);
}

int pdw_encode_unicode_text(PdwContext* ctx, PdwFontEntry* entry, const char* text, size_t length,
                            PdwText* codes) {
  const unsigned char* bytes = (const unsigned char*)text;
  size_t at = 0;
  while (at < length) {
    int32_t code = code_of(ctx, entry, next_utf8(bytes, length, &at));
    if (code == 0) return 0;
    unsigned char pair[2] = {(unsigned char)(code >> 8), (unsigned char)code};
    if (!pdw_text_append(ctx, codes, pair, 2)) return 0;
  }
  return 1;
}

int64_t pdw_unicode_text_width(const PdwFontEntry* entry, const char* text, size_t length,
                               size_t* count) {
  const unsigned char* bytes = (const unsigned char*)text;
  size_t at = 0;
  int64_t width = 0;
  *count = 0;
  while (at < length) {
    uint32_t unicode = next_utf8(bytes, length, &at);
    width += pdw_glyph_width(entry->tables, pdw_unicode_glyph(entry->tables, unicode));
    (*count)++;
  }
  return width;
}
