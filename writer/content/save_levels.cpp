// Save levels: the graphics, text and colour state of each of ten levels,
// the save and restore operators, and the defaults of a page's graphics.
#include <string.h>

#include "writer/core/context.h"

PdwGraphicsState* pdw_graphics_state(PdwContext* ctx) {
  return &ctx->levels.graphics[ctx->levels.level];
}

PdwTextState* pdw_text_state(PdwContext* ctx) {
  return &ctx->levels.text[ctx->levels.level];
}

PdwColorState* pdw_color_state(PdwContext* ctx) {
  return &ctx->levels.color[ctx->levels.level];
}

int pdw_content_open(const PdwContext* ctx, int paths_allowed) {
  int32_t scope = pdw_current_scope(ctx);
  if (scope != PDW_SCOPE_PAGE && !(paths_allowed && scope == PDW_SCOPE_PATH)) return 0;
  return ctx->page.content_state != PDW_CONTENT_NONE;
}

void pdw_reset_save_levels(PdwContext* ctx) {
  ctx->levels.level = 0;
  ctx->levels.refused = 0;
}

void pdw_reset_graphics_state(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwGraphicsState* gs = pdw_graphics_state(ctx);
  static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
  memcpy(gs->ctm, kIdentity, sizeof kIdentity);
  gs->x = 0;
  gs->y = 0;
  gs->line_width = 1;
  gs->line_cap = 0;
  gs->line_join = 0;
  gs->miter_limit = 10;
  gs->flatness = -1;
  gs->dash_on = 0;
}

void pdw_check_save_levels(PdwContext* ctx) {
  if (ctx->levels.level > 0)
    pdw_signal_error(ctx, PDW_ERR_STATE, "page ended with %d saved levels open", ctx->levels.level);
}

// Saves the graphics state: the new level starts as a copy of the current
// one. A save beyond the last level, or with no content stream open, writes
// nothing and is counted, so that its restore writes nothing either.
int pdw_save_state(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwSaveLevels* levels = &ctx->levels;
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_save_state") || !pdw_content_open(ctx, 0)) {
    levels->refused++;
    return 0;
  }
  if (levels->level >= PDW_SAVE_LEVELS - 1) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "no save level left");
    levels->refused++;
    return 0;
  }
  pdw_end_text_object(ctx);
  pdw_write_string(ctx, "q\n");
  int32_t old = levels->level++;
  levels->graphics[levels->level] = levels->graphics[old];
  levels->text[levels->level] = levels->text[old];
  levels->color[levels->level] = levels->color[old];
  return 1;
}

// Restores the graphics state of the level below; nothing is copied, the
// lower level's records were left as they were.
int pdw_restore_state(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwSaveLevels* levels = &ctx->levels;
  if (levels->refused > 0) {
    levels->refused--;
    return 0;
  }
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_restore_state") || !pdw_content_open(ctx, 0))
    return 0;
  if (levels->level <= 0) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "restore without a saved level");
    return 0;
  }
  pdw_end_text_object(ctx);
  pdw_write_string(ctx, "Q\n");
  levels->level--;
  return 1;
}
