// The font table: its start, growth and release, and the current font of
// the text state.
#include <string.h>

#include "writer/core/context.h"

// Document start: an empty table of PDW_FONT_TABLE_CAPACITY entries
// (pdw_alloc_array clears them).
int pdw_init_font_table(PdwContext* ctx) {
  pdw_free_font_table(ctx);
  PdwFontTable* table = &ctx->fonts;
  table->entries =
      (PdwFontEntry*)pdw_alloc_array(ctx, PDW_FONT_TABLE_CAPACITY, sizeof(PdwFontEntry));
  if (!table->entries) return 0;
  table->capacity = PDW_FONT_TABLE_CAPACITY;
  table->count = 0;
  return 1;
}

// Frees every entry (those past the count own nothing) and the table.
void pdw_free_font_table(PdwContext* ctx) {
  PdwFontTable* table = &ctx->fonts;
  for (int32_t i = 0; table->entries && i < table->count; i++)
    pdw_free_font_entry(ctx, &table->entries[i]);
  pdw_free(ctx, table->entries);
  table->entries = NULL;
  table->capacity = 0;
  table->count = 0;
}

// Doubles the table when it is full; the new slots are zeroed.
int pdw_grow_font_table(PdwContext* ctx) {
  PdwFontTable* table = &ctx->fonts;
  if (!table->entries) return 0;
  if (table->count < table->capacity) return 1;
  if (table->capacity > INT32_MAX / 2) return 0;
  int32_t capacity = table->capacity * 2;
  PdwFontEntry* grown =
      (PdwFontEntry*)pdw_realloc_array(ctx, table->entries, (size_t)capacity, sizeof(PdwFontEntry));
  if (!grown) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the font table");
    return 0;
  }
  memset(grown + table->capacity, 0, (size_t)(capacity - table->capacity) * sizeof(PdwFontEntry));
  table->entries = grown;
  table->capacity = capacity;
  return 1;
}

// The entry at index, or null outside the table.
PdwFontEntry* pdw_font_at(PdwContext* ctx, int32_t index) {
  PdwFontTable* table = &ctx->fonts;
  if (!table->entries || index < 0 || index >= table->count) return NULL;
  return &table->entries[index];
}

// The font index of the current save level's text state; code 3 when no
// font is loaded or selected (the stored value is still given).
int pdw_get_current_font(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  int32_t font = pdw_text_state(ctx)->font;
  if (ctx->fonts.count == 0 || font < 0) pdw_signal_error(ctx, PDW_ERR_STATE, "no current font");
  return font;
}

// The font size of the current save level's text state; reported as
// pdw_get_current_font.
float pdw_get_font_size(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  const PdwTextState* state = pdw_text_state(ctx);
  if (ctx->fonts.count == 0 || state->font < 0)
    pdw_signal_error(ctx, PDW_ERR_STATE, "no current font");
  return state->size;
}
