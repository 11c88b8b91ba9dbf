// Drawing a line item on the open page of a handle's writer: a straight
// stroked line whose length follows the page's size, placed, turned and
// coloured like the other items, in content streams of its own beneath or
// above the page's existing content (the writer's line block).
#include "app/document/document_handle.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

int DocumentHandle::draw_line_item(const LineItem* item) {
  if (!item || !writer_) return 0;
  PdwLineBlock block = {};
  block.x = item->x == 0 ? 1 : item->x;
  block.y = item->y == 0 ? 1 : item->y;
  block.thickness = item->thickness;
  block.color = item->color;
  block.dx = item->offset_x;
  block.dy = item->offset_y;
  block.rotation = item->rotation;
  block.layer = item->layer;
  block.width_percent = item->width_percent;
  block.height_percent = item->height_percent;
  return pdw_draw_line_block(writer_, &block);
}
