// The text-state setters: spacings, horizontal scaling, leading, render
// mode and rise of the current save level, and the underline switch.
#include "writer/core/context.h"

namespace {

// 1 when a setter may write its operator now: a page's content stream is
// open and no path is being built. Outside a page the value is only stored.
int text_writable(PdwContext* ctx) {
  return pdw_content_open(ctx, 0);
}

// Char and word spacing: a 0 is written at once, any other value with the
// next shown string (the header is written again).
void set_spacing(PdwContext* ctx, float* field, float value, const char* format) {
  if (value == 0 && text_writable(ctx)) {
    pdw_begin_text_object(ctx, 0);
    pdw_printf(ctx, format, (double)value);
  }
  *field = value;
  ctx->text.header_written = 0;
}

}  // namespace

void pdw_set_char_spacing(PdwContext* ctx, float value) {
  if (pdw_context_valid(ctx))
    set_spacing(ctx, &pdw_text_state(ctx)->char_spacing, value, "%f Tc\n");
}

void pdw_set_word_spacing(PdwContext* ctx, float value) {
  if (pdw_context_valid(ctx))
    set_spacing(ctx, &pdw_text_state(ctx)->word_spacing, value, "%f Tw\n");
}

void pdw_set_horizontal_scaling(PdwContext* ctx, float percent) {
  if (!pdw_context_valid(ctx)) return;
  if (percent == 0) pdw_signal_error(ctx, PDW_ERR_RANGE, "horizontal scaling 0");
  PdwTextState* state = pdw_text_state(ctx);
  if (text_writable(ctx)) {
    if (state->horizontal_scaling * 100 == percent) return;
    pdw_begin_text_object(ctx, 0);
    pdw_printf(ctx, "%f Tz\n", (double)percent);
  }
  state->horizontal_scaling = percent / 100;
}

void pdw_set_leading(PdwContext* ctx, float value) {
  if (!pdw_context_valid(ctx)) return;
  PdwTextState* state = pdw_text_state(ctx);
  if (state->leading == value) return;
  state->leading = value;
  ctx->text.header_written = 0;
}

void pdw_set_text_render_mode(PdwContext* ctx, int32_t mode) {
  if (!pdw_context_valid(ctx)) return;
  if (mode < 0 || mode > PDW_RENDER_MODE_MAX) {
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "render mode %d", mode);
    return;
  }
  PdwTextState* state = pdw_text_state(ctx);
  if (state->render_mode == mode) return;
  if (text_writable(ctx)) {
    pdw_begin_text_object(ctx, 0);
    pdw_printf(ctx, "%d Tr\n", mode);
  }
  state->render_mode = mode;
}

void pdw_set_text_rise(PdwContext* ctx, float value) {
  if (!pdw_context_valid(ctx)) return;
  PdwTextState* state = pdw_text_state(ctx);
  if (state->rise == value) return;
  if (text_writable(ctx)) {
    pdw_begin_text_object(ctx, 0);
    pdw_printf(ctx, "%f Ts\n", (double)value);
  }
  state->rise = value;
}

// The text-decoration parameter: 1 underlines every string shown from now
// on (until the page ends), 0 stops.
int pdw_set_underline(PdwContext* ctx, int32_t on) {
  if (!pdw_context_valid(ctx)) return 0;
  ctx->text.underline = on != 0;
  return 1;
}
