// Drawing a line item on the open page of a handle's writer: a straight
// stroked line whose length follows the page's size, placed, turned and
// coloured like the other items, in content streams of its own beneath or
// above the page's existing content.
#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// The line's length in whole points: a percentage of the page's height
// (which wins) or width, or the whole width; on a page turned by 90 or 270
// degrees the displayed height is the unrotated width and the other way
// round.
int line_length(PdwContext* writer, const LineItem& item) {
  int32_t width = 0, height = 0, rotation = 0;
  pdw_page_geometry(writer, nullptr, nullptr, &width, &height, &rotation);
  const bool turned = rotation == 90 || rotation == 270;
  const int64_t displayed_height = turned ? width : height;
  const int64_t displayed_width = turned ? height : width;
  if (item.height_percent > 0) return pdw_whole_percent(item.height_percent, displayed_height);
  if (item.width_percent > 0) return pdw_whole_percent(item.width_percent, displayed_width);
  return static_cast<int>(displayed_width);
}

}  // namespace

int DocumentHandle::draw_line_item(const LineItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  const int start_count = pdw_page_content_count(writer);
  const int angle = item_angle(writer, item->rotation);
  const int length = line_length(writer, *item);
  const int thickness = item->thickness;
  ItemBox box;
  place_item_box(writer, length, thickness, item->x == 0 ? 1 : item->x, item->y == 0 ? 1 : item->y,
                 item->offset_x, item->offset_y, angle, &box);

  pdw_save_state(writer);
  set_item_color(writer, PDW_COLOR_KEY_STROKE, item->color);
  pdw_set_line_width(writer, static_cast<float>(thickness));
  if (angle != 0) {
    // Drawn about the box's centre, where the origin now stands.
    pdw_translate(writer, box.pivot_x(), box.pivot_y());
    pdw_rotate(writer, static_cast<float>(angle));
    const float start = static_cast<float>(box.x - box.centre_x);
    const float y = static_cast<float>(thickness) / 2 + static_cast<float>(box.y - box.centre_y);
    pdw_move_to(writer, start, y);
    pdw_line_to(writer, start + static_cast<float>(length), y);
  } else {
    const float y = box.top() - static_cast<float>(thickness);
    pdw_move_to(writer, box.left(), y);
    pdw_line_to(writer, box.left() + static_cast<float>(length), y);
  }
  pdw_stroke_path(writer);
  pdw_restore_state(writer);
  finish_item_streams(writer, start_count, item->layer);
  return 1;
}
