// Drawing an image item on the open page of a handle's writer: the image
// file's type found from its first bytes, the image opened (its objects
// written between the page's content streams), scaled into its box,
// placed and turned like the other items, optionally linked, and closed
// again, in content streams of its own beneath or above the page's
// existing content.
#include <algorithm>

#include "app/document/document_handle.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

// Images of this many points or more in either direction are refused.
const float kImageLimit = static_cast<float>(PDW_MAX_PAGE_SIZE);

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

}  // namespace

int DocumentHandle::draw_image_item(const ImageItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  const int index = open_item_image(writer, *item);
  if (index < 0) return 0;
  const float image_width = pdw_get_image_size(writer, 1, index);
  const float image_height = pdw_get_image_size(writer, 2, index);
  if (!(image_width > 0) || !(image_height > 0) || !(image_width < kImageLimit) ||
      !(image_height < kImageLimit)) {
    pdw_close_image(writer, index);
    return 0;
  }
  PdwImageBlock block = {};
  block.image = index;
  block.x = item->x;
  block.y = item->y;
  block.width = item->box_width;
  block.height = item->box_height;
  block.width_percent = item->width_percent;
  block.height_percent = item->height_percent;
  block.dx = item->offset_x;
  block.dy = item->offset_y;
  block.rotation = item->rotation;
  block.layer = item->layer;
  block.link_kind = item->link_kind;
  block.link_target = item->link_target;
  block.link_page = item->link_page;
  block.page_count = pdw_opened_page_count(writer);
  const int drawn = pdw_draw_image_block(writer, &block);
  pdw_close_image(writer, index);
  return drawn;
}
