// Drawing a text item on the open page of a handle's writer: macros
// expanded, lines laid out and aligned, the box placed by position code or
// coordinates on the page as displayed, rotated, coloured, optionally
// linked, in content streams of its own beneath or above the page's
// existing content.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// Where the item's text starts and the box it occupies.
struct ItemPlacement {
  int size;
  int box_width, box_height;    // the box (rotated box when angle is not 0)
  int text_width, text_height;  // the unrotated box
  int angle;
  int offset_x, offset_y;  // in the page's PDF space
  int centre_x, centre_y;  // the box's centre, from the top-left, y downward
  int x, y;                // the box's top-left corner, y downward
};

// The link page for a link to a page of a document of count pages
// (0: unknown): within 1..count.
int clamp_link_page(int page, int count) {
  if (count > 0) page = std::min(page, count);
  return std::max(page, 1);
}

// Adds the item's link over rectangle (llx, lly, urx, ury).
void add_item_link(PdwContext* writer, const TextItem& item, float llx, float lly, float urx,
                   float ury, const char* destination) {
  const char* target = item.link_target ? item.link_target : "";
  const int page_count = pdw_opened_page_count(writer);
  pdw_set_border_style(writer, PDW_BORDER_KEY_SOLID, 0);
  switch (item.link_kind) {
    case 1:
      if (*target) pdw_add_web_link(writer, llx, lly, urx, ury, target);
      break;
    case 2:
      pdw_add_page_link(writer, llx, lly, urx, ury, clamp_link_page(item.link_page, page_count),
                        destination);
      break;
    case 3:
      if (*target) {
        std::string file(target);
        std::replace(file.begin(), file.end(), '\\', '/');
        pdw_add_launch_link(writer, llx, lly, urx, ury, file.c_str());
      }
      break;
    case 4:
      if (*target)
        pdw_add_file_link(writer, llx, lly, urx, ury, target,
                          clamp_link_page(item.link_page, page_count), nullptr);
      break;
    default:
      break;
  }
}

// Sets the text position (turning the coordinate system about the box's
// centre first when the item is rotated) and adds the link.
void place_text_item(PdwContext* writer, const TextItem& item, const ItemPlacement& p) {
  int32_t ox = 0, oy = 0, height = 0;
  pdw_page_geometry(writer, &ox, &oy, nullptr, &height, nullptr);
  const float s = static_cast<float>(p.size);
  if (p.angle != 0) {
    const float tx = static_cast<float>(ox + p.offset_x + p.centre_x);
    const float ty = static_cast<float>(oy + height + p.offset_y - p.centre_y);
    pdw_translate(writer, tx, ty);
    pdw_rotate(writer, static_cast<float>(p.angle));
    pdw_set_text_position(writer, static_cast<float>(-p.text_width / 2),
                          static_cast<float>(p.text_height / 2) - s);
    const float bw = static_cast<float>(p.box_width) / 2, bh = static_cast<float>(p.box_height) / 2;
    add_item_link(writer, item, tx - bw, ty - bh, tx + bw, ty + bh, PDW_DEST_KEY_RETAIN);
    return;
  }
  const float tx = static_cast<float>(ox + p.offset_x + p.x);
  const float ty = static_cast<float>(oy + height - p.y) - s + static_cast<float>(p.offset_y + 2);
  pdw_set_text_position(writer, tx, ty);
  add_item_link(writer, item, tx, ty + s - static_cast<float>(p.box_height),
                tx + static_cast<float>(p.box_width), ty + s, nullptr);
}

}  // namespace

int DocumentHandle::draw_text_item(const TextItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  int32_t page_rotation = 0;
  pdw_page_geometry(writer, nullptr, nullptr, nullptr, nullptr, &page_rotation);
  ItemPlacement p = {};
  p.angle = item->rotation + page_rotation;

  size_t length = 0;
  char* expanded = pdw_expand_stamp_macros(writer, item->text ? item->text : "", &length);
  if (!expanded) return 0;
  const int start_count = pdw_page_content_count(writer);
  const int font = item_font(writer, item->font_name);
  if (font < 0) {
    pdw_free(writer, expanded);
    return 0;
  }
  p.size = item->font_size;
  pdw_set_font(writer, font, static_cast<float>(p.size));
  p.x = item->x == 0 ? 1 : item->x;
  p.y = item->y == 0 ? 1 : item->y;

  auto layout = std::make_unique<PdwTextLines>();
  const int laid_out =
      pdw_layout_text_lines(writer, font, p.size, item->box_width, item->box_height,
                            item->word_wrap, expanded, length, layout.get());
  pdw_free(writer, expanded);
  if (!laid_out) return 0;
  p.box_width = item->box_width > 0 ? item->box_width : layout->max_width;
  p.box_height = item->box_height > 0 ? item->box_height : (p.size + 2) * layout->count;
  if (!pdw_align_text_lines(writer, font, p.size, p.box_width, item->alignment == kAlignCentre,
                            item->alignment == kAlignRight, layout.get())) {
    pdw_free_text_lines(writer, layout.get());
    return 0;
  }

  p.text_width = p.box_width;
  p.text_height = p.box_height;
  if (p.angle != 0) {
    float w = static_cast<float>(p.box_width), h = static_cast<float>(p.box_height);
    pdw_rotated_box_size(&w, &h, p.angle);
    p.box_width = static_cast<int>(w);
    p.box_height = static_cast<int>(h);
  }
  int32_t x = p.x, y = p.y, cx = 0, cy = 0, rx = 0, ry = 0;
  pdw_place_stamp(writer, p.box_width, p.box_height, 1, 1, &x, &y, &cx, &cy);
  pdw_rotate_offset(writer, item->offset_x, item->offset_y, &rx, &ry);
  p.x = x, p.y = y, p.centre_x = cx, p.centre_y = cy, p.offset_x = rx, p.offset_y = ry;

  pdw_save_state(writer);
  pdw_set_font(writer, font, static_cast<float>(p.size));
  set_item_color(writer, PDW_COLOR_KEY_FILL, item->color);
  if (item->decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 1);
  place_text_item(writer, *item, p);
  for (int32_t k = 0; k < layout->count; ++k) {
    pdw_show_text_n(writer, layout->lines[k], std::strlen(layout->lines[k]));
    pdw_continue_text(writer, "");
  }
  if (item->decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 0);
  pdw_restore_state(writer);
  pdw_free_text_lines(writer, layout.get());

  // The item in content streams of its own, in its layer.
  const int count = pdw_restart_content_stream(writer);
  pdw_set_content_layer(writer, start_count - 1, count - 2, item->layer);
  return 1;
}
