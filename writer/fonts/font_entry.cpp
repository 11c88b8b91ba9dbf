// Font entries: defaults, descriptor flags and freeing.
#include <string.h>

#include "writer/core/context.h"

// The defaults that every loader starts from.
void pdw_reset_font_entry(PdwContext*, PdwFontEntry* entry) {
  // Owned pointers here are overwritten without being freed, so the caller frees the entry first
  // or starts from one that owns nothing; the embed flag, font file, object number and widths keep
  // their values.
  entry->used = 0;
  entry->type = PDW_FONT_TYPE1;
  entry->flags = 0;
  entry->ascent = 800;
  entry->descent = -200;
  entry->cap_height = 700;
  entry->x_height = 0;
  entry->fixed_pitch = 0;
  entry->italic_angle = 0;
  entry->bbox[0] = -50;
  entry->bbox[1] = -200;
  entry->bbox[2] = 1000;
  entry->bbox[3] = 900;
  entry->stem_h = 0;
  entry->stem_v = 0;
  entry->underline_position = -100;
  entry->underline_thickness = 50;
  entry->name = NULL;
  entry->postscript_name = NULL;
  entry->encoding_scheme = NULL;
  // Collection 5 marks a font outside the collections 0..4; the CID loader sets its own value
  // after this reset.
  entry->collection = 5;
  entry->encoding = PDW_FONT_ENCODING_BUILTIN;
  entry->metric_count = 0;
  entry->metrics = NULL;
  entry->kern_pair_count = 0;
  entry->track_kern_count = 0;
  entry->composite_count = 0;
  entry->kern_pairs = NULL;
  entry->track_kerns = NULL;
  entry->composites = NULL;
  entry->font_data_size = 0;
  entry->font_data = NULL;
  entry->installed_state[1] = 0;
}

namespace {

// 1 when name ends in suffix.
int name_ends_with(const char* name, const char* suffix) {
  // The length check keeps the comparison inside the name: for "FooSC", n is 5 and m is 2, so the
  // compare starts at offset 3.
  size_t n = strlen(name), m = strlen(suffix);
  return n >= m && strcmp(name + n - m, suffix) == 0;
}

}  // namespace

// Adds the descriptor flags that the entry's values imply (types 0..3).
void pdw_compute_font_flags(PdwContext*, PdwFontEntry* entry) {
  // Flags are only ORed in and never cleared, so bits a loader set earlier stay; CID entries (type
  // 6) keep the flags their loader gave them.
  if (entry->type < PDW_FONT_TYPE1 || entry->type > PDW_FONT_MULTIPLE_MASTER) return;
  const char* name = entry->name ? entry->name : "";
  if (entry->fixed_pitch) entry->flags |= PDW_FONT_FLAG_FIXED_PITCH;
  // Only the standard scheme counts as nonsymbolic; a missing scheme or "FontSpecific" gives
  // symbolic.
  if (entry->encoding_scheme && strcmp(entry->encoding_scheme, PDW_SCHEME_STANDARD) == 0)
    entry->flags |= PDW_FONT_FLAG_NONSYMBOLIC;
  else
    entry->flags |= PDW_FONT_FLAG_SYMBOLIC;
  // An angle of -12 sets the italic flag; 0 or any positive angle does not.
  if (entry->italic_angle < 0.0f) entry->flags |= PDW_FONT_FLAG_ITALIC;
  if (strstr(name, PDW_FONT_SMALL_CAP_MARKER) || name_ends_with(name, "SC"))
    entry->flags |= PDW_FONT_FLAG_SMALL_CAP;
  // The marker test is case-sensitive and matches "Bold" anywhere in the name; a vertical stem of
  // 136 or more also sets the flag, while 135 does not.
  if (strstr(name, PDW_FONT_FORCE_BOLD_MARKER) || entry->stem_v > 135)
    entry->flags |= PDW_FONT_FLAG_FORCE_BOLD;
}

namespace {

// Frees the character metrics of an AFM file with their names and ligatures.
void free_char_metrics(PdwContext* ctx, PdwAfmCharMetric* metrics, int32_t count) {
  if (!metrics) return;
  for (int32_t i = 0; i < count; i++) {
    PdwAfmLigature* ligature = metrics[i].ligatures;
    while (ligature) {
      // The next link is read before the node is freed, since it cannot be read afterwards.
      PdwAfmLigature* next = ligature->next;
      pdw_free(ctx, ligature->successor);
      pdw_free(ctx, ligature->ligature);
      pdw_free(ctx, ligature);
      ligature = next;
    }
    pdw_free(ctx, metrics[i].name);
  }
  pdw_free(ctx, metrics);
}

}  // namespace

// Frees what the entry owns and clears those fields.
void pdw_free_font_entry(PdwContext* ctx, PdwFontEntry* entry) {
  if (!entry) return;
  pdw_free(ctx, entry->font_data);
  pdw_free(ctx, entry->name);
  pdw_free(ctx, entry->postscript_name);
  pdw_free(ctx, entry->encoding_scheme);
  pdw_free(ctx, entry->font_file);
  pdw_free(ctx, entry->used_glyphs);
  pdw_free(ctx, entry->pairs);
  pdw_free(ctx, entry->pair_of_unicode);
  pdw_free_truetype_data(ctx, entry->tables);
  // This runs while metric_count still holds the count; the fields are cleared only after every
  // free.
  free_char_metrics(ctx, entry->metrics, entry->metric_count);
  pdw_free(ctx, entry->kern_pairs);
  pdw_free(ctx, entry->track_kerns);
  pdw_free(ctx, entry->composites);
  // Nulling what was freed lets the entry be freed again or reloaded without freeing anything
  // twice.
  entry->font_data = NULL;
  entry->font_data_size = 0;
  entry->name = NULL;
  entry->postscript_name = NULL;
  entry->encoding_scheme = NULL;
  entry->font_file = NULL;
  entry->used_glyphs = NULL;
  entry->pairs = NULL;
  entry->pair_of_unicode = NULL;
  entry->tables = NULL;
  entry->pair_count = 0;
  entry->pair_capacity = 0;
  entry->metrics = NULL;
  entry->metric_count = 0;
  entry->kern_pairs = NULL;
  entry->track_kerns = NULL;
  entry->composites = NULL;
}
