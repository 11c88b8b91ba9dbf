// Reading values back by keyword: the text position, font and text state,
// the current point, font metrics and image values.
#include "writer/core/context.h"

namespace {

// A metric of the font at index (1/1000 em) in em; an index outside the
// font table is reported and gives 0.
float font_metric(PdwContext* ctx, int32_t row, int32_t index) {
  // Returns 0 with a range error when the index has no font entry.
  const PdwFontEntry* entry = pdw_font_at(ctx, index);
  if (!entry) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no font %d", index);
    return 0;
  }
  // Any row other than cap height or ascender reads the descent.
  int32_t value = row == PDW_ROW_CAP_HEIGHT ? entry->cap_height
                  : row == PDW_ROW_ASCENDER ? entry->ascent
                                            : entry->descent;
  // Scales the 1/1000 em value to em: an ascent of 718 gives 0.718.
  return (float)(value * 0.001);
}

}  // namespace

// Truncates the modifier to an integer that the font-metric and image rows use as their index.
// Version rows are checked before the context, so they give 0 even for an invalid context.
float pdw_get_parameter(PdwContext* ctx, const char* keyword, float modifier) {
  int32_t index = pdw_truncate_to_i32(modifier);
  int32_t row = pdw_find_parameter(keyword);
  // The library's version numbers.
  if (row >= PDW_ROW_VERSION_MAJOR && row <= PDW_ROW_VERSION_REVISION) return 0;
  if (!pdw_context_valid(ctx)) return 0;
  // An empty or null keyword signals an error and returns the modifier unchanged.
  if (!keyword || !*keyword) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no parameter keyword");
    return modifier;
  }
  // A nonzero modifier on a row marked no_modifier only signals an error; the value is still
  // looked up and returned.
  if (row >= 0 && pdw_parameter_rows[row].no_modifier && modifier != 0)
    pdw_signal_error(ctx, PDW_ERR_RANGE, "modifier %f for %s", (double)modifier, keyword);
  const PdwTextState* text = pdw_text_state(ctx);
  switch (row) {
    case PDW_ROW_TEXT_X:
      return text->matrix[4];
    case PDW_ROW_TEXT_Y:
      return text->matrix[5];
    case PDW_ROW_FONT:
      return (float)pdw_get_current_font(ctx);
    case PDW_ROW_FONT_SIZE:
      return pdw_get_font_size(ctx);
    case PDW_ROW_LEADING:
      return text->leading;
    case PDW_ROW_TEXT_RISE:
      return text->rise;
    case PDW_ROW_HORIZONTAL_SCALING:
      // The scaling is stored as a fraction and reported as a percentage: 1.0 becomes 100.
      return text->horizontal_scaling * 100;
    case PDW_ROW_RENDER_MODE:
      return (float)text->render_mode;
    case PDW_ROW_CHAR_SPACING:
      return text->char_spacing;
    case PDW_ROW_WORD_SPACING:
      return text->word_spacing;
    case PDW_ROW_TEXT_DECORATION:
      return (float)ctx->text.underline;
    case PDW_ROW_CAP_HEIGHT:
    case PDW_ROW_ASCENDER:
    case PDW_ROW_DESCENDER:
      return font_metric(ctx, row, index);
    case PDW_ROW_CURRENT_X:
      return pdw_graphics_state(ctx)->x;
    case PDW_ROW_CURRENT_Y:
      return pdw_graphics_state(ctx)->y;
    case PDW_ROW_IMAGE_WIDTH:
      return pdw_image_value(ctx, index, PDW_IMAGE_VALUE_WIDTH);
    case PDW_ROW_IMAGE_HEIGHT:
      return pdw_image_value(ctx, index, PDW_IMAGE_VALUE_HEIGHT);
    case PDW_ROW_IMAGE_X_RESOLUTION:
      return pdw_image_value(ctx, index, PDW_IMAGE_VALUE_X_RESOLUTION);
    case PDW_ROW_IMAGE_Y_RESOLUTION:
      return pdw_image_value(ctx, index, PDW_IMAGE_VALUE_Y_RESOLUTION);
    default:
      // Unknown keywords, including a row of -1 from the lookup, signal an error and return the
      // modifier unchanged.
      pdw_signal_error(ctx, PDW_ERR_RANGE, "parameter %s", keyword);
      return modifier;
  }
}

// Width and height go through pdw_get_parameter with the index as its modifier; any other selector
// returns -1 without signalling an error.
float pdw_get_image_size(PdwContext* ctx, int32_t selector, int32_t index) {
  if (selector == PDW_IMAGE_VALUE_WIDTH)
    return pdw_get_parameter(ctx, PDW_PARAM_IMAGE_WIDTH, (float)index);
  if (selector == PDW_IMAGE_VALUE_HEIGHT)
    return pdw_get_parameter(ctx, PDW_PARAM_IMAGE_HEIGHT, (float)index);
  return -1;
}
