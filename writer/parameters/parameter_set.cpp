// Setting a parameter by keyword: the compression level, the precision of
// written reals, the open page's size and optional boxes, the text state,
// the text decoration and the page transition's value.
#include <math.h>

#include "writer/core/context.h"

namespace {

// The row's scopes are advisory: a mismatch neither reports nor stops.
void set_compression(PdwContext* ctx, int32_t level) {
  if (level < 0 || level > 9) {
    // Deflate knows no other level: the stored one stays.
    pdw_signal_error(ctx, PDW_ERR_RANGE, "compression level %d", level);
    return;
  }
  if (pdw_current_scope(ctx) == PDW_SCOPE_PAGE) {
    // The level applies to what is written after it: a new content stream.
    pdw_end_content_stream(ctx);
    pdw_set_deflate_level(ctx, level);
    pdw_begin_content_stream(ctx);
    return;
  }
  pdw_set_deflate_level(ctx, level);
}

// Width (row 16) or height (row 17) of the open page. Sizes that are not a
// finite number above 0 are refused; sizes outside the version's limits are
// reported and kept.
void set_page_size(PdwContext* ctx, const char* keyword, int32_t row, float value) {
  int32_t points = pdw_truncate_to_i32(value);
  if (!(value > 0) || !isfinite(value)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %d", keyword, points);
    return;
  }
  if (ctx->version >= 13 && (value < 3 || value > PDW_MAX_PAGE_SIZE))
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "%s %d", keyword, points);
  else if (ctx->version == 12 && (value < 72 || value > 3240))
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s %d", keyword, points);
  value = pdw_check_parameter_value(ctx, keyword, value, 12);
  if (row == PDW_ROW_PAGE_WIDTH) {
    ctx->page.width = value;
    ctx->page_defaults.width_pt = pdw_page_points(value);
  } else {
    ctx->page.height = value;
    ctx->page_defaults.height_pt = pdw_page_points(value);
  }
}

// One value of an optional page box: crop box from PDF 1.2 on (reported
// below); the others raise the document's version to 1.3, and are left unset
// when the header can no longer say it (reported).
void set_page_box_value(PdwContext* ctx, const char* keyword, int32_t row, float value) {
  int32_t box = (row - PDW_ROW_CROP_BOX) / 4;
  int32_t which = (row - PDW_ROW_CROP_BOX) % 4;
  if (box != PDW_BOX_CROP && !pdw_need_version(ctx, PDW_PAGE_BOX_VERSION, keyword)) return;
  ctx->page.boxes[box][which] = pdw_check_parameter_value(ctx, keyword, value, box == 0 ? 12 : 13);
}

}  // namespace

void pdw_set_parameter(PdwContext* ctx, const char* keyword, float value) {
  int32_t integer = pdw_truncate_to_i32(value);
  if (!pdw_context_valid(ctx)) return;
  if (!keyword || !*keyword) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no parameter keyword");
    return;
  }
  int32_t row = pdw_find_parameter(keyword);
  switch (row) {
    case PDW_ROW_COMPRESSION:
      set_compression(ctx, integer);
      return;
    case PDW_ROW_REAL_PRECISION:
      if (integer >= 3 && integer <= 6)
        pdw_set_real_precision(ctx, integer);
      else
        pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %d", keyword, integer);
      return;
    case PDW_ROW_PAGE_WIDTH:
    case PDW_ROW_PAGE_HEIGHT:
      set_page_size(ctx, keyword, row, value);
      return;
    case PDW_ROW_LEADING:
      pdw_set_leading(ctx, value);
      return;
    case PDW_ROW_TEXT_RISE:
      pdw_set_text_rise(ctx, value);
      return;
    case PDW_ROW_HORIZONTAL_SCALING:
      pdw_set_horizontal_scaling(ctx, value);
      return;
    case PDW_ROW_RENDER_MODE:
      pdw_set_text_render_mode(ctx, integer);
      return;
    case PDW_ROW_CHAR_SPACING:
      pdw_set_char_spacing(ctx, value);
      return;
    case PDW_ROW_WORD_SPACING:
      pdw_set_word_spacing(ctx, value);
      return;
    case PDW_ROW_TEXT_DECORATION:
      ctx->text.underline = value != 0;
      return;
    case PDW_ROW_PAGE_EFFECT_VALUE:
      pdw_set_page_effect_value(ctx, integer);
      return;
    default:
      if (row >= PDW_ROW_CROP_BOX && row < PDW_ROW_ART_BOX + 4) {
        set_page_box_value(ctx, keyword, row, value);
        return;
      }
      pdw_signal_error(ctx, PDW_ERR_RANGE, "parameter %s", keyword);
      return;
  }
}
