// Paths: move-to, line-to and rectangle build a path inside the path scope;
// stroke and fill paint it and end the scope.
#include "writer/core/context.h"

void pdw_begin_path_scope(PdwContext* ctx) {
  if (pdw_current_scope(ctx) == PDW_SCOPE_PATH) return;
  pdw_end_text_object(ctx);
  ctx->page.content_state = PDW_CONTENT_PATH;
  pdw_push_scope(ctx, PDW_SCOPE_PATH);
}

// Ends the path scope, clears the current point and writes the colours
// that were set while the path was being built.
void pdw_end_path_scope(PdwContext* ctx) {
  if (ctx->page.content_state != PDW_CONTENT_NONE) ctx->page.content_state = PDW_CONTENT_STREAM;
  pdw_pop_scope(ctx);
  PdwGraphicsState* gs = pdw_graphics_state(ctx);
  gs->x = 0;
  gs->y = 0;
  pdw_write_pending_colors(ctx);
}

namespace {

// Begins or continues a path at (x, y), the new current point; 0 when no
// content stream is open.
int start_path_at(PdwContext* ctx, float x, float y, const char* entry) {
  pdw_scope_check(ctx, PDW_SCOPE_PAGE | PDW_SCOPE_PATH, entry);
  if (!pdw_content_open(ctx, 1)) return 0;
  PdwGraphicsState* gs = pdw_graphics_state(ctx);
  gs->x = x;
  gs->y = y;
  pdw_begin_path_scope(ctx);
  return 1;
}

}  // namespace

int pdw_move_to(PdwContext* ctx, float x, float y) {
  if (!pdw_context_valid(ctx) || !start_path_at(ctx, x, y, "pdw_move_to")) return 0;
  pdw_printf(ctx, "%f %f m\n", (double)x, (double)y);
  return 1;
}

int pdw_line_to(PdwContext* ctx, float x, float y) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_PATH, "pdw_line_to");
  if (!pdw_content_open(ctx, 1)) return 0;
  pdw_printf(ctx, "%f %f l\n", (double)x, (double)y);
  PdwGraphicsState* gs = pdw_graphics_state(ctx);
  gs->x = x;
  gs->y = y;
  return 1;
}

int pdw_rect(PdwContext* ctx, float x, float y, float width, float height) {
  if (!pdw_context_valid(ctx) || !start_path_at(ctx, x, y, "pdw_rect")) return 0;
  pdw_printf(ctx, "%f %f %f %f re\n", (double)x, (double)y, (double)width, (double)height);
  return 1;
}

int pdw_stroke_path(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_PATH, "pdw_stroke_path");
  if (!pdw_content_open(ctx, 1)) return 0;
  pdw_write_string(ctx, "S\n");
  pdw_end_path_scope(ctx);
  return 1;
}

// Fills the path (non-zero winding rule); nothing at all outside a path.
int pdw_fill_path(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  if (pdw_current_scope(ctx) != PDW_SCOPE_PATH || !pdw_content_open(ctx, 1)) return 0;
  pdw_write_string(ctx, "f\n");
  pdw_end_path_scope(ctx);
  return 1;
}
