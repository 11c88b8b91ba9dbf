// Font lookup and colours shared by the drawings of page items.
#include "app/document/item_drawing.h"

#include "writer/pdw.h"
#include "writer/update/bridge.h"

int item_font(PdwContext* writer, const char* name) {
  if (!name || !*name) return -1;
  if (pdw_standard_font_code(name) != 0)
    return pdw_find_font(writer, name, pdw_default_encoding(writer), 0);
  return pdw_load_system_font(writer, name, 0);
}

void set_item_color(PdwContext* writer, const char* which, int colour) {
  const unsigned value = static_cast<unsigned>(colour);
  pdw_set_color(writer, which, PDW_SPACE_KEY_RGB, (value & 0xff) / 255.0f,
                ((value >> 8) & 0xff) / 255.0f, ((value >> 16) & 0xff) / 255.0f, 0);
}
