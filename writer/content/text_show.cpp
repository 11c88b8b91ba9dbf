// Font selection, text positioning and showing strings: at the current
// position, at a given position, and on the next line.
#include <string.h>

#include "writer/core/context.h"

namespace {

// 1 when a text operation may write: a page's content stream is open and
// no path is being built (a wrong scope is reported).
int text_target(PdwContext* ctx, const char* entry) {
  return pdw_scope_check(ctx, PDW_SCOPE_PAGE, entry) && pdw_content_open(ctx, 0);
}

// 1 when the current level has a font of the table; else code 3.
int has_text_font(PdwContext* ctx) {
  if (pdw_font_at(ctx, pdw_text_state(ctx)->font)) return 1;
  pdw_signal_error(ctx, PDW_ERR_STATE, "no font selected");
  return 0;
}

// The leading and the non-zero spacings, once per text object (and again
// after they change).
void write_text_header(PdwContext* ctx) {
  if (ctx->text.header_written) return;
  const PdwTextState* state = pdw_text_state(ctx);
  pdw_printf(ctx, "%f TL\n", (double)state->leading);
  if (state->word_spacing != 0) pdw_printf(ctx, "%f Tw\n", (double)state->word_spacing);
  if (state->char_spacing != 0) pdw_printf(ctx, "%f Tc\n", (double)state->char_spacing);
  ctx->text.header_written = 1;
}

// Inside an open text object: the header, the string with its operator;
// then the text object ends in the clipping render modes, and the position
// advances by the measured width.
void write_shown_string(PdwContext* ctx, const char* text, size_t length, const char* op) {
  write_text_header(ctx);
  PdwFontEntry* entry = pdw_font_at(ctx, pdw_text_state(ctx)->font);
  if (pdw_font_shows_unicode(entry)) {
    // UTF-8 text becomes the font's two-byte codes.
    // Memory refused for the codes fails the output: the page would show
    // the text without its characters.
    PdwText codes;
    pdw_text_init(&codes);
    uint32_t mark = pdw_memory_mark(ctx);
    if (!pdw_encode_unicode_text(ctx, entry, text, length, &codes) &&
        !pdw_output_fail_refused(ctx, mark, "text in font %s cut short", entry->name))
      pdw_signal_error(ctx, PDW_ERR_RESOURCE, "text in font %s cut short", entry->name);
    pdw_write_char(ctx, '<');
    pdw_write_hex_bytes(ctx, codes.data, codes.length);
    pdw_write_char(ctx, '>');
    pdw_text_free(ctx, &codes);
  } else {
    pdw_write_literal_string(ctx, text, length);
  }
  pdw_write_string(ctx, op);
  PdwTextState* state = pdw_text_state(ctx);
  if (state->render_mode >= PDW_RENDER_MODE_CLIP) pdw_end_text_object(ctx);
  state->matrix[4] += pdw_measure_text(ctx, text, length, state->font, state->size);
}

}  // namespace

int pdw_set_font(PdwContext* ctx, int32_t index, float size) {
  if (!pdw_context_valid(ctx) || !text_target(ctx, "pdw_set_font")) return 0;
  PdwFontEntry* entry = pdw_font_at(ctx, index);
  if (!entry) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "font index %d", index);
    return 0;
  }
  if (size == 0) pdw_signal_error(ctx, PDW_ERR_RANGE, "font size 0");
  entry->used = 1;
  PdwTextState* state = pdw_text_state(ctx);
  if (state->font != index || state->size != size) {
    state->font = index;
    state->size = size;
    pdw_begin_text_object(ctx, 0);
    pdw_printf(ctx, "/F%s%d %f Tf ", ctx->doc_layer.resource_tag, index, (double)size);
  }
  pdw_set_leading(ctx, size);
  return 1;
}

namespace {

// Sets e and f of the text and line-start matrices; the content's
// matrices no longer match until the text matrix is written.
void move_text_to(PdwContext* ctx, float x, float y) {
  PdwTextState* state = pdw_text_state(ctx);
  state->matrix[4] = state->line_matrix[4] = x;
  state->matrix[5] = state->line_matrix[5] = y;
  ctx->text.matrix_written = 0;
  ctx->text.line_start_written = 0;
}

}  // namespace

int pdw_set_text_position(PdwContext* ctx, float x, float y) {
  if (!pdw_context_valid(ctx) || !text_target(ctx, "pdw_set_text_position")) return 0;
  move_text_to(ctx, x, y);
  pdw_begin_text_object(ctx, 1);
  return 1;
}

namespace {

// The byte count of text: length, or up to the NUL when length is 0.
size_t shown_length(const char* text, size_t length) {
  return length ? length : strlen(text);
}

}  // namespace

int pdw_show_text_n(PdwContext* ctx, const char* text, size_t length) {
  if (!pdw_context_valid(ctx) || !text_target(ctx, "pdw_show_text")) return 0;
  if (!has_text_font(ctx) || !text || !(length = shown_length(text, length))) return 0;
  const PdwTextState* state = pdw_text_state(ctx);
  pdw_draw_text_decorations(ctx, text, length, state->matrix[4], state->matrix[5]);
  if (ctx->page.content_state != PDW_CONTENT_TEXT || !ctx->text.matrix_written)
    pdw_begin_text_object(ctx, 1);
  write_shown_string(ctx, text, length, "Tj\n");
  return 1;
}

int pdw_show_text(PdwContext* ctx, const char* text) {
  return pdw_show_text_n(ctx, text, 0);
}

int pdw_show_text_at_n(PdwContext* ctx, const char* text, size_t length, float x, float y) {
  if (!pdw_context_valid(ctx) || !text_target(ctx, "pdw_show_text_at")) return 0;
  if (!text) {
    move_text_to(ctx, x, y);
    return 1;
  }
  if (!(length = shown_length(text, length)) || !has_text_font(ctx)) return 0;
  pdw_draw_text_decorations(ctx, text, length, x, y);
  move_text_to(ctx, x, y);
  pdw_begin_text_object(ctx, 1);
  write_shown_string(ctx, text, length, "Tj\n");
  return 1;
}

int pdw_show_text_at(PdwContext* ctx, const char* text, float x, float y) {
  return pdw_show_text_at_n(ctx, text, 0, x, y);
}

// Moves to the next line (the line start's x, the leading down) and shows
// the text there; an empty text is shown too.
int pdw_continue_text_n(PdwContext* ctx, const char* text, size_t length) {
  if (!pdw_context_valid(ctx) || !text_target(ctx, "pdw_continue_text")) return 0;
  if (!has_text_font(ctx)) return 0;
  if (!text) text = "";
  length = shown_length(text, length);
  PdwTextState* state = pdw_text_state(ctx);
  state->matrix[4] = state->line_matrix[4];
  state->matrix[5] -= state->leading;
  pdw_draw_text_decorations(ctx, text, length, state->matrix[4], state->matrix[5]);
  if (ctx->page.content_state == PDW_CONTENT_TEXT && ctx->text.line_start_written) {
    write_shown_string(ctx, text, length, "'\n");
    return 1;
  }
  pdw_begin_text_object(ctx, 1);
  write_shown_string(ctx, text, length, "Tj\n");
  return 1;
}

int pdw_continue_text(PdwContext* ctx, const char* text) {
  return pdw_continue_text_n(ctx, text, 0);
}
