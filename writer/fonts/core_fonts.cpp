// The standard fonts from their built-in metrics, and the look-ups of the
// built-in tables by name.
#include <string.h>

#include "writer/core/context.h"

// Fills the entry from the first core row with that name and encoding.
int pdw_load_core_font_metrics(PdwContext* ctx, PdwFontEntry* entry, const char* name,
                               int32_t encoding) {
  const PdwCoreFontRow* row = NULL;
  for (int i = 0; i < PDW_CORE_FONT_COUNT && !row; i++)
    if (pdw_core_fonts[i].encoding == encoding && strcmp(pdw_core_fonts[i].name, name) == 0)
      row = &pdw_core_fonts[i];
  if (!row) return 0;
  pdw_reset_font_entry(ctx, entry);
  entry->name = pdw_strdup_bytes(ctx, row->name);
  entry->encoding_scheme = pdw_strdup_bytes(ctx, row->encoding_scheme);
  if (!entry->name || !entry->encoding_scheme) {
    pdw_free_font_entry(ctx, entry);
    return 0;
  }
  entry->encoding = row->encoding;
  entry->flags = row->flags;
  entry->fixed_pitch = row->fixed_pitch;
  entry->italic_angle = row->italic_angle;
  pdw_set_descriptor_metrics(entry, &row->metrics);
  entry->underline_position = PDW_CORE_UNDERLINE_POSITION;
  entry->underline_thickness = PDW_CORE_UNDERLINE_THICKNESS;
  for (int code = 0; code < 256; code++) entry->widths[code] = row->widths[code];
  return 1;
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

// The CMap row of that name, or null.
const PdwCMapRow* pdw_find_cmap(const char* name) {
  for (int i = 0; name && i < PDW_CMAP_COUNT; i++)
    if (strcmp(pdw_cmaps[i].name, name) == 0) return &pdw_cmaps[i];
  return NULL;
}
