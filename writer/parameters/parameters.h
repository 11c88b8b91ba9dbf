// Parameters by keyword: one constant table of keywords, each with the
// scopes in which it applies, through which pdw_set_parameter and
// pdw_get_parameter (writer/pdw.h) reach numeric settings and read-backs.
#ifndef SHEAF_WRITER_PARAMETERS_PARAMETERS_H
#define SHEAF_WRITER_PARAMETERS_PARAMETERS_H

#include <stdint.h>

struct PdwContext;

#define PDW_PARAMETER_COUNT 74

// One row of the table.
struct PdwParameterRow {
  const char* keyword;
  int32_t no_modifier;  // 1: the keyword takes no modifier; 0: a font or image index
  uint32_t get_scopes;  // scope bits in which the value applies
  uint32_t set_scopes;
};

// Rows that the operations act on; the other rows are known keywords that
// the writer neither sets nor reads.
enum PdwParameterRowIndex {
  PDW_ROW_COMPRESSION = 0,
  PDW_ROW_REAL_PRECISION = 10,
  PDW_ROW_VERSION_MAJOR = 12,
  PDW_ROW_VERSION_MINOR = 13,
  PDW_ROW_VERSION_REVISION = 14,
  PDW_ROW_PAGE_WIDTH = 16,
  PDW_ROW_PAGE_HEIGHT = 17,
  PDW_ROW_CROP_BOX = 18,   // 4 rows: llx lly urx ury
  PDW_ROW_BLEED_BOX = 22,  // 4 rows
  PDW_ROW_TRIM_BOX = 26,   // 4 rows
  PDW_ROW_ART_BOX = 30,    // 4 rows
  PDW_ROW_TEXT_X = 38,
  PDW_ROW_TEXT_Y = 39,
  PDW_ROW_FONT = 40,
  PDW_ROW_FONT_SIZE = 41,
  PDW_ROW_LEADING = 42,
  PDW_ROW_TEXT_RISE = 43,
  PDW_ROW_HORIZONTAL_SCALING = 44,
  PDW_ROW_RENDER_MODE = 45,
  PDW_ROW_CHAR_SPACING = 46,
  PDW_ROW_WORD_SPACING = 47,
  PDW_ROW_CAP_HEIGHT = 53,
  PDW_ROW_ASCENDER = 54,
  PDW_ROW_DESCENDER = 55,
  PDW_ROW_TEXT_DECORATION = 56,
  PDW_ROW_CURRENT_X = 58,
  PDW_ROW_CURRENT_Y = 59,
  PDW_ROW_IMAGE_WIDTH = 64,
  PDW_ROW_IMAGE_HEIGHT = 65,
  PDW_ROW_IMAGE_X_RESOLUTION = 66,
  PDW_ROW_IMAGE_Y_RESOLUTION = 67,
  PDW_ROW_PAGE_EFFECT_VALUE = 72,
};

extern const PdwParameterRow pdw_parameter_rows[PDW_PARAMETER_COUNT];

// The row of a keyword (compared exactly), or -1.
int32_t pdw_find_parameter(const char* keyword);
// Reports a value that the document's PDF version (min_version times ten
// and above) does not allow (code 3) and a value of 0 or below (code 9);
// gives the value.
float pdw_check_parameter_value(PdwContext* ctx, const char* keyword, float value,
                                int32_t min_version);
// A real truncated toward zero into an i32: values beyond its range give
// the nearest bound, NaN gives 0.
int32_t pdw_truncate_to_i32(double value);

#endif  // SHEAF_WRITER_PARAMETERS_PARAMETERS_H
