// Drawing an image item on the open page of a handle's writer: the image
// file's type found from its first bytes, the image opened (its objects
// written between the page's content streams), scaled into its box,
// placed and turned like the other items, optionally linked, and closed
// again, in content streams of its own beneath or above the page's
// existing content.
#include <algorithm>

#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// Images of this many points or more in either direction are refused.
const float kImageLimit = 14400.0f;

// Opens the item's image with the mask-next-image flag set: the image
// index, or -1 when the file cannot be read, is of no known type or cannot
// be opened. The flag is clear afterwards whatever happened, so that it
// never reaches another image.
int open_item_image(PdwContext* writer, const ImageItem& item) {
  pdw_set_mask_next_image(writer, 1);
  const int type = pdw_image_file_type(item.file_name);
  int index = -1;
  if (type == PDW_IMAGE_TYPE_TIFF)
    index = pdw_open_image_page(writer, type, item.file_name, std::max(item.page, 1));
  else if (type > 0)
    index = pdw_open_image_file(writer, type, item.file_name);
  pdw_set_mask_next_image(writer, 0);
  return index;
}

// Scale and box side for one direction: side is the drawn size (0 or less:
// the image's own), and a percentage scales an image left at its own size.
void image_side(float image, int side, int percent, float* scale, int* box) {
  if (side <= 0) {
    *scale = 1.0f;
    *box = static_cast<int>(image);
  } else {
    *scale = static_cast<float>(side) / image;
    *box = side;
  }
  if (percent > 0 && *scale == 1.0f) {
    *scale = static_cast<float>(percent) * 0.01f;
    *box = pdw_whole_percent(percent, *box);
  }
}

}  // namespace

int DocumentHandle::draw_image_item(const ImageItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  const int start_count = pdw_page_content_count(writer);
  const int angle = item_angle(writer, item->rotation);
  const int index = open_item_image(writer, *item);
  if (index < 0) return 0;
  const float image_width = pdw_get_image_size(writer, 1, index);
  const float image_height = pdw_get_image_size(writer, 2, index);
  if (!(image_width > 0) || !(image_height > 0) || !(image_width < kImageLimit) ||
      !(image_height < kImageLimit)) {
    pdw_close_image(writer, index);
    return 0;
  }

  float sx = 1.0f, sy = 1.0f;
  int width = 0, height = 0;
  image_side(image_width, item->box_width, item->width_percent, &sx, &width);
  image_side(image_height, item->box_height, item->height_percent, &sy, &height);
  const int drawn_width = width, drawn_height = height;
  if (angle != 0) turn_item_box(angle, &width, &height);
  ItemBox box;
  place_item_box(writer, width, height, item->x == 0 ? 1 : item->x, item->y == 0 ? 1 : item->y,
                 item->offset_x, item->offset_y, angle, &box);

  pdw_save_state(writer);
  float llx, lly, px, py;
  if (angle != 0) {
    pdw_translate(writer, box.pivot_x(), box.pivot_y());
    pdw_rotate(writer, static_cast<float>(angle));
    llx = box.pivot_x() - static_cast<float>(width) / 2;
    lly = box.pivot_y() - static_cast<float>(height) / 2;
    px = -static_cast<float>(drawn_width) / 2;
    py = -static_cast<float>(drawn_height) / 2;
  } else {
    llx = box.left();
    lly = box.top() - static_cast<float>(height);
    px = llx;
    py = lly;
  }
  pdw_scale(writer, sx, sy);
  // The link's rectangle is in the page's own space, whatever the drawing's.
  add_item_link(writer, item->link_kind, item->link_target, item->link_page, llx, lly,
                llx + static_cast<float>(width), lly + static_cast<float>(height), nullptr);
  pdw_place_image(writer, index, px / sx, py / sy, 1.0f);
  pdw_restore_state(writer);
  pdw_close_image(writer, index);
  finish_item_streams(writer, start_count, item->layer);
  return 1;
}
