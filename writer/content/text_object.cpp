// Text objects of a page's content stream: their begin (with the text
// matrix when asked) and end, which every operator that must stand outside
// a text object calls first; and the reset of the text state.
#include <string.h>

#include "writer/core/context.h"

static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};

void pdw_reset_text_state(PdwContext* ctx) {
  PdwTextState* state = pdw_text_state(ctx);
  state->char_spacing = 0;
  state->word_spacing = 0;
  state->horizontal_scaling = 1;
  state->leading = 0;
  state->font = -1;
  state->size = 0;
  memcpy(state->matrix, kIdentity, sizeof kIdentity);
  state->render_mode = 0;
  state->rise = 0;
  memcpy(state->line_matrix, kIdentity, sizeof kIdentity);
  memset(&ctx->text, 0, sizeof ctx->text);
}

void pdw_begin_text_object(PdwContext* ctx, int write_matrix) {
  const PdwTextState* state = pdw_text_state(ctx);
  if (ctx->page.content_state != PDW_CONTENT_TEXT) {
    ctx->page.procset |= PDW_PROCSET_TEXT;
    ctx->page.content_state = PDW_CONTENT_TEXT;
    ctx->text.header_written = 0;
    pdw_write_string(ctx, "BT\n");
    PdwGraphicsState* gs = pdw_graphics_state(ctx);
    gs->x = 0;
    gs->y = 0;
    // A text object begins at the identity.
    ctx->text.matrix_written = 1;
    ctx->text.line_start_written = state->line_matrix[4] == 0;
    if (memcmp(state->matrix, kIdentity, sizeof kIdentity) != 0) write_matrix = 1;
  }
  if (write_matrix) {
    const float* m = state->matrix;
    pdw_printf(ctx, "%f %f %f %f %f %f Tm\n", (double)m[0], (double)m[1], (double)m[2],
               (double)m[3], (double)m[4], (double)m[5]);
    ctx->text.matrix_written = 1;
    ctx->text.line_start_written = m[4] == state->line_matrix[4];
  }
}

void pdw_end_text_object(PdwContext* ctx) {
  if (ctx->page.content_state != PDW_CONTENT_TEXT) return;
  ctx->page.content_state = PDW_CONTENT_STREAM;
  pdw_write_string(ctx, "ET\n");
}
