// CID-keyed CJK fonts: an entry of the font table per font and predefined
// CMap, filled from the built-in CID rows.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The descriptor values of a CID-keyed font that the table does not know.
const PdwDescriptorMetrics kGenericCidMetrics = {
    {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91};

// The values every CID-keyed entry shares, and those of a font the table
// does not know.
void fill_generic_cid_entry(PdwFontEntry* entry, int32_t collection) {
  entry->encoding = PDW_FONT_ENCODING_CID;
  entry->type = PDW_FONT_CID;
  entry->flags = PDW_FONT_FLAG_SYMBOLIC;
  entry->collection = collection;
  entry->fixed_pitch = 1;
  entry->italic_angle = 0;
  pdw_set_descriptor_metrics(entry, &kGenericCidMetrics);
  entry->underline_position = PDW_CORE_UNDERLINE_POSITION;
  entry->underline_thickness = PDW_CORE_UNDERLINE_THICKNESS;
  memset(entry->widths, 0, sizeof entry->widths);
}

}  // namespace

// Fills the entry for the font with that CMap. A font that the table does
// not know takes the generic values and the CMap's character collection; a
// known font whose collection does not fit the CMap is reported (code 9)
// and keeps its own.
int pdw_load_cid_font(PdwContext* ctx, PdwFontEntry* entry, const char* font_name,
                      const char* cmap_name) {
  const PdwCMapRow* cmap = pdw_find_cmap(cmap_name);
  if (!cmap) return 0;
  // The document's version rises to the CMap's (pdw_find_font has raised
  // it before the entry is made).
  if (!pdw_need_version(ctx, cmap->min_version, cmap_name)) return 0;
  const PdwCidFontRow* row = NULL;
  for (int i = 0; i < PDW_CID_FONT_COUNT && !row; i++)
    if (pdw_strcmpi(pdw_cid_fonts[i].name, font_name) == 0) row = &pdw_cid_fonts[i];
  pdw_reset_font_entry(ctx, entry);
  fill_generic_cid_entry(entry, cmap->collection);
  if (row) {
    if (cmap->collection != PDW_COLLECTION_IDENTITY && cmap->collection != row->collection)
      pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %s", cmap_name, font_name);
    entry->collection = row->collection;
    entry->flags = row->flags;
    pdw_set_descriptor_metrics(entry, &row->metrics);
  }
  entry->name = pdw_strdup_bytes(ctx, font_name);
  entry->encoding_scheme = pdw_strdup_bytes(ctx, cmap_name);
  if (!entry->name || !entry->encoding_scheme) {
    pdw_free_font_entry(ctx, entry);
    return 0;
  }
  return 1;
}

// The index of the entry for the font and CMap, loaded into the next slot
// when the table has none yet; -1 on failure (nothing is counted then).
int pdw_find_cid_font(PdwContext* ctx, const char* font_name, const char* cmap_name) {
  PdwFontTable* table = &ctx->fonts;
  for (int32_t i = 0; i < table->count; i++) {
    const PdwFontEntry* e = &table->entries[i];
    if (e->encoding == PDW_FONT_ENCODING_CID && strcmp(e->name, font_name) == 0 &&
        strcmp(e->encoding_scheme, cmap_name) == 0)
      return i;
  }
  if (!pdw_grow_font_table(ctx)) return -1;
  PdwFontEntry* entry = &table->entries[table->count];
  if (!pdw_load_cid_font(ctx, entry, font_name, cmap_name)) return -1;
  entry->object_number = (uint32_t)pdw_new_object_number(ctx);
  if (!entry->object_number) {
    pdw_free_font_entry(ctx, entry);
    return -1;
  }
  entry->embed = 0;
  return table->count++;
}
