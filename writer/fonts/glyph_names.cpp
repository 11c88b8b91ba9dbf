// Lookups in the glyph-name tables: binary searches over [0, row count).
#include <string.h>

#include "writer/fonts/glyph_names.h"

// The Unicode value of a glyph name; 0 for a null or unknown name.
unsigned pdw_glyph_name_to_unicode(PdwContext*, const char* name) {
  if (!name) return 0;
  size_t low = 0, high = pdw_glyph_name_count;
  while (low < high) {
    size_t middle = (low + high) / 2;
    int order = strcmp(name, pdw_glyph_names_by_name[middle].name);
    if (order == 0) return pdw_glyph_names_by_name[middle].unicode;
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return 0;
}

// The glyph name of a Unicode value; null when the value has none.
const char* pdw_unicode_to_glyph_name(PdwContext*, unsigned value) {
  size_t low = 0, high = pdw_glyph_value_count;
  while (low < high) {
    size_t middle = (low + high) / 2;
    unsigned row = pdw_glyph_names_by_value[middle].unicode;
    if (value == row) return pdw_glyph_names_by_value[middle].name;
    if (value < row)
      high = middle;
    else
      low = middle + 1;
  }
  return NULL;
}
