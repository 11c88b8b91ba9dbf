// The page-transition entry of page dictionaries.
#include "writer/core/context.h"

// Zeroing the code makes pdw_append_page_effect_dict write no /Trans entry until a code above
// PDW_EFFECT_NONE is set again.
void pdw_clear_page_effect(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  ctx->page.effect_code = 0;
  ctx->page.effect_value = 0;
}

int pdw_set_page_effect(PdwContext* ctx, int32_t code) {
  if (!pdw_context_valid(ctx)) return 0;
  // A code outside the range is reported and leaves the stored code as it was.
  if (code < PDW_EFFECT_NONE || code > PDW_EFFECT_REPLACE) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "page transition %d", code);
    return 0;
  }
  ctx->page.effect_code = code;
  return 1;
}

void pdw_set_page_effect_value(PdwContext* ctx, int32_t value) {
  if (pdw_context_valid(ctx)) ctx->page.effect_value = value;
}

void pdw_append_page_effect_dict(PdwContext* ctx, PdwText* text) {
  static const char* const kStyles[8] = {"",     "Split",    "Blinds",  "Box",
                                         "Wipe", "Dissolve", "Glitter", "R"};
  int32_t code = ctx->page.effect_code;
  // The code indexes kStyles directly, so this range check is what keeps the lookup inside the
  // table.
  if (code <= PDW_EFFECT_NONE || code > PDW_EFFECT_REPLACE) return;
  // Page transitions are PDF 1.1's.
  pdw_need_version(ctx, 11, "a page transition");
  pdw_text_printf(ctx, text, "/Trans <</S/%s>> ", kStyles[code]);
}
