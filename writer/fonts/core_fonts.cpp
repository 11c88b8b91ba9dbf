// The standard fonts from their built-in metrics, and the look-ups of the
// built-in tables by name.
#include <string.h>

#include "writer/core/context.h"

namespace {

// The place of a glyph among the text fonts' glyph names, or -1.
int core_glyph_index(const char* glyph) {
  size_t low = 0, high = PDW_CORE_GLYPH_COUNT;
  while (low < high) {
    size_t middle = (low + high) / 2;
    int order = strcmp(glyph, pdw_core_glyph_names[middle]);
    if (order == 0) return (int)middle;
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return -1;
}

// The width of a glyph of a core row, or -1 when the row's font has none.
int32_t core_glyph_width(int row, const char* glyph) {
  const int widths = pdw_core_glyph_row[row];
  const int index = core_glyph_index(glyph);
  if (widths < 0 || index < 0) return -1;
  return pdw_core_glyph_widths[widths][index];
}

}  // namespace

// Fills the entry from the first core row with that name and encoding.
int pdw_load_core_font_metrics(PdwContext* ctx, PdwFontEntry* entry, const char* name,
                               int32_t encoding) {
  // A text font in a code page's encoding is measured by glyph name.
  const PdwEncoding* by_name =
      encoding >= PDW_BUILTIN_ENCODINGS ? pdw_encoding_at(ctx, encoding) : NULL;
  if (by_name && !by_name->code_page) by_name = NULL;
  const PdwCoreFontRow* row = NULL;
  int index = 0;
  for (; index < PDW_CORE_FONT_COUNT && !row; index++) {
    const PdwCoreFontRow* r = &pdw_core_fonts[index];
    if ((r->encoding == encoding || (by_name && r->encoding == 0)) && strcmp(r->name, name) == 0)
      row = r;
  }
  if (!row) return 0;
  index--;
  pdw_reset_font_entry(ctx, entry);
  entry->name = pdw_strdup_bytes(ctx, row->name);
  entry->encoding_scheme = pdw_strdup_bytes(ctx, row->encoding_scheme);
  if (!entry->name || !entry->encoding_scheme) {
    pdw_free_font_entry(ctx, entry);
    return 0;
  }
  entry->encoding = encoding;
  entry->flags = row->flags;
  entry->fixed_pitch = row->fixed_pitch;
  entry->italic_angle = row->italic_angle;
  pdw_set_descriptor_metrics(entry, &row->metrics);
  entry->underline_position = PDW_CORE_UNDERLINE_POSITION;
  entry->underline_thickness = PDW_CORE_UNDERLINE_THICKNESS;
  for (int code = 0; code < 256; code++) entry->widths[code] = row->widths[code];
  if (by_name) {
    // Each code has the width of the glyph shown for it; codes without a
    // character take the width of the space.
    for (int code = 0; code < 256; code++) {
      const char* glyph = pdw_core_code_glyph(by_name, code);
      int32_t width = glyph ? core_glyph_width(index, glyph) : -1;
      entry->widths[code] = width >= 0 ? width : row->widths[0x20];
    }
  }
  return 1;
}

const char* pdw_core_code_glyph(const PdwEncoding* encoding, int code) {
  if (!encoding->unicode || !encoding->unicode[code]) return NULL;
  const char* glyph = encoding->glyph_names[code];
  return glyph && core_glyph_index(glyph) >= 0 ? glyph : PDW_CORE_MISSING_GLYPH;
}

void pdw_set_descriptor_metrics(PdwFontEntry* entry, const PdwDescriptorMetrics* metrics) {
  memcpy(entry->bbox, metrics->bbox, sizeof entry->bbox);
  entry->cap_height = metrics->cap_height;
  entry->x_height = metrics->x_height;
  entry->ascent = metrics->ascent;
  entry->descent = metrics->descent;
  entry->stem_v = metrics->stem_v;
  entry->stem_h = metrics->stem_h;
}

// 1 when name is one of the 14 standard font names.
int pdw_is_short_form_font(const char* name) {
  for (int i = 0; name && pdw_short_form_fonts[i]; i++)
    if (strcmp(pdw_short_form_fonts[i], name) == 0) return 1;
  return 0;
}

// 1 when name is one of the 12 standard text fonts.
int pdw_is_core_text_font(const char* name) {
  for (int i = 0; name && i < PDW_CORE_FONT_COUNT; i++)
    if (pdw_core_glyph_row[i] >= 0 && strcmp(pdw_core_fonts[i].name, name) == 0) return 1;
  return 0;
}

// The CMap row of that name, or null.
const PdwCMapRow* pdw_find_cmap(const char* name) {
  for (int i = 0; name && i < PDW_CMAP_COUNT; i++)
    if (strcmp(pdw_cmaps[i].name, name) == 0) return &pdw_cmaps[i];
  return NULL;
}
