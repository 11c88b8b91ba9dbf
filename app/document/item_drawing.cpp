// What the drawings of page items share beyond the writer's blocks: the
// font lookup.
#include "app/document/item_drawing.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

int item_font(PdwContext* writer, const char* name) {
  if (!name || !*name) return -1;
  if (pdw_standard_font_code(name) != 0)
    return pdw_find_font(writer, name, pdw_default_encoding(writer), 0);
  return pdw_load_system_font(writer, name, 0);
}
