// The numeric codes by which stamps name the 14 standard fonts: three
// families of four faces (the face in the last digit) and two single fonts.
#include <string.h>

#include "writer/core/context.h"

namespace {

struct StandardFontCode {
  int32_t code;
  const char* name;
};

const StandardFontCode kStandardFontCodes[] = {
    {100, "Times-Roman"},
    {101, "Times-Bold"},
    {102, "Times-Italic"},
    {103, "Times-BoldItalic"},
    {200, "Courier"},
    {201, "Courier-Bold"},
    {202, "Courier-Oblique"},
    {203, "Courier-BoldOblique"},
    {300, "Helvetica"},
    {301, "Helvetica-Bold"},
    {302, "Helvetica-Oblique"},
    {303, "Helvetica-BoldOblique"},
    {400, "Symbol"},
    {500, "ZapfDingbats"},
};

}  // namespace

int pdw_standard_font_name(char* buffer, size_t capacity, int32_t code) {
  for (const StandardFontCode& row : kStandardFontCodes) {
    if (row.code != code) continue;
    size_t length = strlen(row.name);
    if (!buffer || capacity <= length) return 0;
    memcpy(buffer, row.name, length + 1);
    return 1;
  }
  return 0;
}

int32_t pdw_standard_font_code(const char* name) {
  if (!name || !*name) return 0;
  for (const StandardFontCode& row : kStandardFontCodes)
    if (pdw_strcmpi(row.name, name) == 0) return row.code;
  return 0;
}
