// Glyph names and Unicode values, both ways: two constant tables made from
// the Adobe Glyph List (writer/fonts/glyph_tables.cpp, generated), shared by
// every context.
#ifndef SHEAF_WRITER_FONTS_GLYPH_NAMES_H
#define SHEAF_WRITER_FONTS_GLYPH_NAMES_H

#include <stddef.h>
#include <stdint.h>

#include "writer/pdw.h"

struct PdwGlyphName {
  uint16_t unicode;
  const char* name;
};

// One row per name, sorted by name in byte order. A name that the list gives
// two values keeps one of them here.
extern const PdwGlyphName pdw_glyph_names_by_name[];
extern const size_t pdw_glyph_name_count;
// One row per value, sorted by value; both values of such a name lead to it.
extern const PdwGlyphName pdw_glyph_names_by_value[];
extern const size_t pdw_glyph_value_count;

// pdw_glyph_name_to_unicode and pdw_unicode_to_glyph_name: writer/pdw.h.

#endif  // SHEAF_WRITER_FONTS_GLYPH_NAMES_H
