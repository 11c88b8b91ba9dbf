// The table of parameter keywords, in its fixed order, with the scopes in
// which each applies (scope bits; 8 and 16 are scopes the writer never
// enters), and the lookup of a keyword.
#include <string.h>

#include "writer/core/context.h"

namespace {

// Scope masks, one bit per scope: 0x3f holds bits 0x01 to 0x20, so it applies in every scope.
constexpr uint32_t kAny = 0x3f;
constexpr uint32_t kObject = 0x01;
constexpr uint32_t kPage = 0x04;
// 0x1c is the page bit 0x04 plus 0x08 and 0x10; 0x1e adds 0x02 to those, and 0x3e adds 0x20 as
// well.
constexpr uint32_t kPageLike = 0x1c;
constexpr uint32_t kDocOrPage = 0x1e;
constexpr uint32_t kDocPageOrPath = 0x3e;

}  // namespace

// Row positions must equal the PdwParameterRowIndex values, since pdw_set_parameter dispatches on
// them; the four boxes take four consecutive rows each, so row 27 gives box (27 - 18) / 4 = 2 and
// value (27 - 18) % 4 = 1. Every row gives the same mask for getting and for setting.
const PdwParameterRow pdw_parameter_rows[PDW_PARAMETER_COUNT] = {
    {PDW_PARAM_COMPRESSION, 1, kAny, kAny},  // 0
    {"debug", 1, kAny, kAny},
    {"errorhandler", 1, kAny, kAny},
    {"trace", 1, kAny, kAny},
    {"logfile", 1, kAny, kAny},
    {"compatibility", 1, kObject, kObject},  // 5
    {"buffer", 1, kAny, kAny},
    {"flushes", 1, kAny, kAny},
    {"warning", 1, kAny, kAny},
    {"timeout", 1, kAny, kAny},
    {PDW_PARAM_REAL_PRECISION, 1, kAny, kAny},  // 10
    {"serial", 1, kAny, kAny},
    {PDW_PARAM_VERSION_MAJOR, 1, kAny, kAny},
    {PDW_PARAM_VERSION_MINOR, 1, kAny, kAny},
    {PDW_PARAM_VERSION_REVISION, 1, kAny, kAny},
    {"product", 1, kAny, kAny},  // 15
    {PDW_PARAM_PAGE_WIDTH, 1, kPage, kPage},
    {PDW_PARAM_PAGE_HEIGHT, 1, kPage, kPage},
    {PDW_PARAM_CROP_BOX_LLX, 1, kPage, kPage},
    {PDW_PARAM_CROP_BOX_LLY, 1, kPage, kPage},
    {PDW_PARAM_CROP_BOX_URX, 1, kPage, kPage},  // 20
    {PDW_PARAM_CROP_BOX_URY, 1, kPage, kPage},
    {PDW_PARAM_BLEED_BOX_LLX, 1, kPage, kPage},
    {PDW_PARAM_BLEED_BOX_LLY, 1, kPage, kPage},
    {PDW_PARAM_BLEED_BOX_URX, 1, kPage, kPage},
    {PDW_PARAM_BLEED_BOX_URY, 1, kPage, kPage},  // 25
    {PDW_PARAM_TRIM_BOX_LLX, 1, kPage, kPage},
    {PDW_PARAM_TRIM_BOX_LLY, 1, kPage, kPage},
    {PDW_PARAM_TRIM_BOX_URX, 1, kPage, kPage},
    {PDW_PARAM_TRIM_BOX_URY, 1, kPage, kPage},
    {PDW_PARAM_ART_BOX_LLX, 1, kPage, kPage},  // 30
    {PDW_PARAM_ART_BOX_LLY, 1, kPage, kPage},
    {PDW_PARAM_ART_BOX_URX, 1, kPage, kPage},
    {PDW_PARAM_ART_BOX_URY, 1, kPage, kPage},
    {"opacity", 1, kAny, kAny},
    {"tabsize", 1, kAny, kAny},  // 35
    {"antialiased", 1, kAny, kAny},
    {"fillrule", 1, kAny, kAny},
    {PDW_PARAM_TEXT_X, 1, kPageLike, kPageLike},
    {PDW_PARAM_TEXT_Y, 1, kPageLike, kPageLike},
    {PDW_PARAM_FONT, 1, kPageLike, kPageLike},  // 40
    {PDW_PARAM_FONT_SIZE, 1, kPageLike, kPageLike},
    {PDW_PARAM_LEADING, 1, kPageLike, kPageLike},
    {PDW_PARAM_TEXT_RISE, 1, kPageLike, kPageLike},
    {PDW_PARAM_HORIZONTAL_SCALING, 1, kDocOrPage, kDocOrPage},
    {PDW_PARAM_RENDER_MODE, 1, kPageLike, kPageLike},  // 45
    {PDW_PARAM_CHAR_SPACING, 1, kDocOrPage, kDocOrPage},
    {PDW_PARAM_WORD_SPACING, 1, kDocOrPage, kDocOrPage},
    {"linewidth", 1, kPageLike, kPageLike},
    {"linejoin", 1, kPageLike, kPageLike},
    {"dashphase", 1, kPageLike, kPageLike},  // 50
    {"flatness", 1, kPageLike, kPageLike},
    {"strokeadjust", 1, kPageLike, kPageLike},
    {PDW_PARAM_CAP_HEIGHT, 0, kAny, kAny},
    {PDW_PARAM_ASCENDER, 0, kAny, kAny},
    {PDW_PARAM_DESCENDER, 0, kAny, kAny},  // 55
    {PDW_PARAM_TEXT_DECORATION, 1, kAny, kAny},
    {"kerningmode", 1, kAny, kAny},
    {PDW_PARAM_CURRENT_X, 1, kPageLike, kPageLike},
    {PDW_PARAM_CURRENT_Y, 1, kPageLike, kPageLike},
    {"clipping", 1, kPageLike, kPageLike},  // 60
    {"openbookmark", 1, kAny, kAny},
    {"bookmarkdepth", 1, kAny, kAny},
    {"imageinvert", 1, kAny, kAny},
    {PDW_PARAM_IMAGE_WIDTH, 0, kDocPageOrPath, kDocPageOrPath},
    {PDW_PARAM_IMAGE_HEIGHT, 0, kDocPageOrPath, kDocPageOrPath},  // 65
    {PDW_PARAM_IMAGE_X_RESOLUTION, 0, kDocPageOrPath, kDocPageOrPath},
    {PDW_PARAM_IMAGE_Y_RESOLUTION, 0, kDocPageOrPath, kDocPageOrPath},
    {"imagecount", 1, kDocOrPage, kDocOrPage},
    {"numfonts", 1, kDocOrPage, kDocOrPage},
    {"encodingname", 1, kDocOrPage, kDocOrPage},  // 70
    {"transition", 1, kAny, kAny},
    {PDW_PARAM_PAGE_EFFECT_VALUE, 1, kAny, kAny},
    {"zoom", 1, kDocOrPage, kDocOrPage},
};

// Searches the rows in order with an exact, case-sensitive comparison. A keyword listed twice
// would always resolve to its first row.
int32_t pdw_find_parameter(const char* keyword) {
  // A null keyword matches no row.
  if (!keyword) return -1;
  for (int32_t row = 0; row < PDW_PARAMETER_COUNT; row++)
    if (strcmp(pdw_parameter_rows[row].keyword, keyword) == 0) return row;
  return -1;
}

// Clamps before the cast, because converting a double outside the int32 range (or NaN) to an
// integer is undefined. For example, 3.9 gives 3, -3.9 gives -3, and 1e10 or +infinity gives
// INT32_MAX.
int32_t pdw_truncate_to_i32(double value) {
  // NaN is the only value that compares unequal to itself.
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return (int32_t)value;
}

// Only reports and never alters or refuses: the caller stores the returned value whatever was
// reported.
float pdw_check_parameter_value(PdwContext* ctx, const char* keyword, float value,
                                int32_t min_version) {
  // min_version is the version times ten: 13 is reported as "1.3" through 13 / 10 and 13 % 10.
  if (ctx->version < min_version)
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s %d.%d", keyword, min_version / 10, min_version % 10);
  // Written as a negated comparison so that NaN (for which value > 0 is false) is reported as
  // well; its text then shows 0.
  if (!(value > 0))
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %d", keyword, pdw_truncate_to_i32(value));
  return value;
}
