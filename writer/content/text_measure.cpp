// Measuring strings with the font widths, and the decorations drawn as wide
// as the measured string: underline, overline and strikeout.
#include <math.h>
#include <string.h>

#include "writer/core/context.h"

// Returns 0 for an unknown font (after signalling an error), a CID font or null text; a length of
// 0 means up to the NUL.
float pdw_measure_text(PdwContext* ctx, const char* text, size_t length, int32_t font, float size) {
  const PdwFontEntry* entry = pdw_font_at(ctx, font);
  if (!entry) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "font index %d", font);
    return 0;
  }
  if (entry->type == PDW_FONT_CID || !text) return 0;
  if (length == 0) length = strlen(text);
  const unsigned char* bytes = (const unsigned char*)text;
  int64_t widths = 0;
  size_t spaces = 0;
  if (pdw_font_shows_unicode(entry)) {
    // Word spacing does not apply to two-byte codes.
    widths = pdw_unicode_text_width(entry, text, length, &length);
  } else {
    for (size_t i = 0; i < length; i++) {
      widths += entry->widths[bytes[i]];
      spaces += bytes[i] == ' ';
    }
  }
  const PdwTextState* state = pdw_text_state(ctx);
  // For "ab " with widths 500, 500 and 250, size 10, char spacing 1 and word spacing 2: 12.5 + 3 +
  // 2 = 17.5, then scaled by matrix[0] and horizontal_scaling.
  double sum = (double)widths * size * 0.001 + (double)length * state->char_spacing +
               (double)spaces * state->word_spacing;
  return (float)(sum * state->matrix[0] * state->horizontal_scaling);
}

// Null or empty text gives 0. A wrong scope and a size of 0 are reported, but measuring still goes
// on.
float pdw_string_width_n(PdwContext* ctx, const char* text, size_t length, int32_t font,
                         float size) {
  if (!pdw_context_valid(ctx) || !text) return 0;
  if (length == 0) length = strlen(text);
  if (length == 0) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE | PDW_SCOPE_PATH, "pdw_string_width");
  if (size == 0) pdw_signal_error(ctx, PDW_ERR_RANGE, "font size 0");
  return pdw_measure_text(ctx, text, length, font, size);
}

float pdw_string_width(PdwContext* ctx, const char* text, int32_t font, float size) {
  return pdw_string_width_n(ctx, text, 0, font, size);
}

namespace {

// Where a decoration lies relative to the baseline.
enum PdwDecoration { PDW_UNDERLINE, PDW_OVERLINE, PDW_STRIKEOUT };

// Strokes a line as wide as the text shown at (x, y), at the height the
// decoration asks for, with the font's underline thickness; the graphics
// state around it is saved and restored.
void draw_decoration(PdwContext* ctx, const char* text, size_t length, float x, float y,
                     PdwDecoration kind) {
  const PdwTextState* state = pdw_text_state(ctx);
  const PdwFontEntry* entry = pdw_font_at(ctx, state->font);
  if (!entry || entry->type == PDW_FONT_CID) return;
  float width = pdw_measure_text(ctx, text, length, state->font, state->size);
  if (width == 0) return;
  // m is the larger of |a| and |d| of the text matrix. Thickness 50, size 12, h 1 and m 1 give a
  // line width of 0.6.
  double s = state->size, h = state->horizontal_scaling;
  double m = fmax(fabs(state->matrix[0]), fabs(state->matrix[3]));
  double line_width = fabs(entry->underline_thickness * h * s * m * 0.001);
  // With position -100, ascent 700, size 10, h 1, m 1 and rise 0, offset is -1: the underline lies
  // at y-1, the overline at y+8 and the strikeout at y+2.5.
  double offset = fabs(h) * m * (entry->underline_position * s * 0.001 + state->rise);
  double ascent = entry->ascent * 0.001 * s;
  double at = y + offset;
  if (kind == PDW_OVERLINE) at = y + ascent - offset;
  if (kind == PDW_STRIKEOUT) at = y + 0.5 * ascent + offset;
  // The save keeps the width, cap and dash changes off the caller's state; a refused save is
  // counted, so the matching restore writes nothing.
  pdw_save_state(ctx);
  pdw_set_line_width(ctx, (float)line_width);
  pdw_set_line_cap(ctx, 0);
  pdw_set_dash(ctx, 0, 0);
  // Starting the path ends any open text object, which is why the show functions reopen one before
  // writing the string.
  pdw_move_to(ctx, x, (float)at);
  pdw_line_to(ctx, x + width, (float)at);
  pdw_stroke_path(ctx);
  pdw_restore_state(ctx);
}

}  // namespace

void pdw_draw_underline(PdwContext* ctx, const char* text, size_t length, float x, float y) {
  draw_decoration(ctx, text, length, x, y, PDW_UNDERLINE);
}

void pdw_draw_overline(PdwContext* ctx, const char* text, size_t length, float x, float y) {
  draw_decoration(ctx, text, length, x, y, PDW_OVERLINE);
}

void pdw_draw_strikeout(PdwContext* ctx, const char* text, size_t length, float x, float y) {
  draw_decoration(ctx, text, length, x, y, PDW_STRIKEOUT);
}

// The flags live in ctx->text, which pdw_reset_text_state zeroes. The decorations are drawn before
// the string itself is written.
void pdw_draw_text_decorations(PdwContext* ctx, const char* text, size_t length, float x, float y) {
  if (ctx->text.underline) pdw_draw_underline(ctx, text, length, x, y);
  if (ctx->text.overline) pdw_draw_overline(ctx, text, length, x, y);
  if (ctx->text.strikeout) pdw_draw_strikeout(ctx, text, length, x, y);
}
