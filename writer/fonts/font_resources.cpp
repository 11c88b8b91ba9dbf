// The fonts of a page's resources: "/Font << /F<tag><index> n 0 R ... >> "
// for a new page, and the same entries merged into an existing page's
// resources (writer/core/objects.h).
#include "writer/core/context.h"

namespace {

// Appends the entries of the fonts used on the page that skip (null: none)
// does not name yet; result their number, or -1 when text could not grow.
int32_t append_used_fonts(PdwContext* ctx, PdwText* text, const char* skip) {
  const PdwFontTable* table = &ctx->fonts;
  const char* tag = ctx->doc_layer.resource_tag;
  int32_t appended = 0;
  for (int32_t i = 0; table->entries && i < table->count; i++) {
    if (!table->entries[i].used) continue;
    char name[32];
    pdw_format(ctx, name, sizeof name, "/F%s%d", tag, i);
    if (skip && pdw_has_name(skip, name)) continue;
    int32_t number = (int32_t)table->entries[i].object_number + ctx->existing.base;
    if (!pdw_text_printf(ctx, text, "%s %d 0 R ", name, number)) return -1;
    appended++;
  }
  return appended;
}

void clear_used_fonts(PdwContext* ctx) {
  const PdwFontTable* table = &ctx->fonts;
  for (int32_t i = 0; table->entries && i < table->count; i++) table->entries[i].used = 0;
}

}  // namespace

static const PdwResourceEntries kFonts = {PDW_FONT_RESOURCE_KEY, append_used_fonts,
                                          clear_used_fonts};

void pdw_write_font_resources(PdwContext* ctx) {
  pdw_write_resource_entries(ctx, &kFonts);
}

int pdw_merge_font_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_resource_entries(ctx, &kFonts, resources);
}
