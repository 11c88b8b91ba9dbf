// Lookups over a font's read tables: the glyph of a character through the
// Windows character map, advance widths, values scaled to 1000 units per
// em, the CJK character set that the font claims, and whether a CFF
// program is CID-keyed.
#include <math.h>

#include "platform/installed_fonts.h"
#include "writer/core/context.h"

uint16_t pdw_cmap_glyph_index(const PdwTrueTypeTables* tables, uint32_t code) {
  const PdwCmapFormat4* cmap = tables->cmap;
  if (!cmap || code > 0xFFFF) return 0;
  int32_t segments = cmap->seg_count_x2 / 2;
  // The first segment whose end is not below the code (ends ascend).
  int32_t i = 0, high = segments;
  while (i < high) {
    int32_t middle = i + (high - i) / 2;
    if (code > cmap->end_code[middle])
      i = middle + 1;
    else
      high = middle;
  }
  if (i == segments || code < cmap->start_code[i]) return 0;
  if (cmap->id_range_offset[i] == 0) return (uint16_t)((code + cmap->id_delta[i]) & 0xFFFF);
  // The offset counts from the range-offset word itself; the glyph index
  // array follows the segments' range offsets.
  int64_t index =
      (int64_t)i + cmap->id_range_offset[i] / 2 + (code - cmap->start_code[i]) - (int64_t)segments;
  if (index < 0 || index >= cmap->glyph_id_count || !cmap->glyph_ids) return 0;
  uint16_t glyph = cmap->glyph_ids[index];
  return glyph ? (uint16_t)((glyph + cmap->id_delta[i]) & 0xFFFF) : 0;
}

uint16_t pdw_unicode_glyph(const PdwTrueTypeTables* tables, uint32_t unicode) {
  if (tables->cmap && tables->cmap->encoding_id == 0 && unicode < 0x100) {
    uint32_t first = tables->os2 ? (tables->os2->first_char_index & 0xFF00u) : 0xF000u;
    return pdw_cmap_glyph_index(tables, first + unicode);
  }
  return pdw_cmap_glyph_index(tables, unicode);
}

int32_t pdw_glyph_width(const PdwTrueTypeTables* tables, uint32_t glyph) {
  if (!tables->hhea || !tables->advance_widths || !tables->head || !tables->head->units_per_em)
    return 0;
  uint32_t metrics = tables->hhea->number_of_h_metrics;
  if (glyph >= metrics) glyph = metrics - 1;
  return (int32_t)((int64_t)tables->advance_widths[glyph] * 1000 / tables->head->units_per_em);
}

int32_t pdw_scale_to_1000(const PdwTrueTypeTables* tables, int32_t value) {
  double scaled = value * 1000.0 / tables->head->units_per_em;
  return (int32_t)(scaled >= 0 ? floor(scaled + 0.5) : ceil(scaled - 0.5));
}

int pdw_charset_is_cjk(uint8_t charset) {
  return charset == PDW_CHARSET_SHIFTJIS || charset == PDW_CHARSET_HANGUL ||
         charset == PDW_CHARSET_GB2312 || charset == PDW_CHARSET_BIG5;
}

uint8_t pdw_truetype_charset(const PdwTrueTypeTables* tables, const unsigned char* data) {
  if (!tables->os2 || tables->os2->version < 1) return PDW_CHARSET_ANSI;
  const PdwTableRecord* names = pdw_find_table(tables, PDW_TAG_NAME);
  uint32_t named = names ? name_language_code_pages(data + names->offset, names->length) : 0;
  return (uint8_t)charset_from_code_pages(tables->os2->code_page_range[0], named,
                                          pdw_cmap_glyph_index(tables, 0xAC00) != 0);
}

namespace {

// Reads an n-byte big-endian offset at p (n 1..4).
uint32_t read_cff_offset(const unsigned char* p, int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; i++) value = (value << 8) | p[i];
  return value;
}

// Skips the INDEX at *at; with first set, also gives the span of its first
// object. Result 0 when the INDEX does not lie within size.
int cff_index(const unsigned char* data, size_t size, size_t* at, size_t* first_start,
              size_t* first_end) {
  if (*at > size || size - *at < 2) return 0;
  uint32_t count = read_cff_offset(data + *at, 2);
  if (count == 0) {
    *at += 2;
    if (first_start) *first_start = *first_end = *at;
    return 1;
  }
  if (size - *at < 3) return 0;
  int off_size = data[*at + 2];
  if (off_size < 1 || off_size > 4) return 0;
  size_t offsets = *at + 3;
  if ((size - offsets) / off_size < (size_t)count + 1) return 0;
  size_t base = offsets + ((size_t)count + 1) * off_size - 1;
  uint32_t last = read_cff_offset(data + offsets + (size_t)count * off_size, off_size);
  if (last < 1 || last > size - base) return 0;
  if (first_start) {
    uint32_t a = read_cff_offset(data + offsets, off_size);
    uint32_t b = read_cff_offset(data + offsets + off_size, off_size);
    if (a < 1 || b < a || b > last) return 0;
    *first_start = base + a;
    *first_end = base + b;
  }
  *at = base + last;
  return 1;
}

}  // namespace

int pdw_cff_is_cid_keyed(const unsigned char* data, size_t size) {
  if (size < 4 || data[2] < 4) return 0;
  size_t at = data[2];
  size_t start = 0, end = 0;
  if (!cff_index(data, size, &at, NULL, NULL) || !cff_index(data, size, &at, &start, &end))
    return 0;
  // The first operator of a CID-keyed font's top dictionary is ROS (12 30).
  size_t i = start;
  while (i < end) {
    unsigned b = data[i];
    if (b == 12) return i + 1 < end && data[i + 1] == 30;
    if (b <= 21) return 0;  // another operator came first
    if (b == 28)
      i += 3;
    else if (b == 29)
      i += 5;
    else if (b == 30) {  // real number: nibbles up to 0xf
      i++;
      while (i < end && (data[i] & 0x0F) != 0x0F && (data[i] >> 4) != 0x0F) i++;
      i++;
    } else if (b >= 247 && b <= 254)
      i += 2;
    else
      i += 1;
  }
  return 0;
}
