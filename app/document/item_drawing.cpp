// What the drawings of page items share: font lookup, colours, box
// placement, links and the content streams of their own.
#include "app/document/item_drawing.h"

#include <algorithm>
#include <climits>
#include <string>

#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// The link page for a link to a page of a document of count pages
// (0: unknown): within 1..count.
int clamp_link_page(int page, int count) {
  if (count > 0) page = std::min(page, count);
  return std::max(page, 1);
}

}  // namespace

float ItemBox::pivot_x() const {
  return static_cast<float>(origin_x + offset_x + centre_x);
}

float ItemBox::pivot_y() const {
  return static_cast<float>(origin_y + page_height + offset_y - centre_y);
}

float ItemBox::left() const {
  return static_cast<float>(origin_x + offset_x + x);
}

float ItemBox::top() const {
  return static_cast<float>(origin_y + page_height + offset_y - y);
}

int item_angle(PdwContext* writer, int rotation) {
  int32_t page_rotation = 0;
  pdw_page_geometry(writer, nullptr, nullptr, nullptr, nullptr, &page_rotation);
  return rotation + page_rotation;
}

void turn_item_box(int angle, int* width, int* height) {
  float w = static_cast<float>(*width), h = static_cast<float>(*height);
  pdw_rotated_box_size(&w, &h, angle);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
}

void place_item_box(PdwContext* writer, int width, int height, int x, int y, int offset_x,
                    int offset_y, int angle, ItemBox* box) {
  int32_t ox = 0, oy = 0, page_height = 0;
  pdw_page_geometry(writer, &ox, &oy, nullptr, &page_height, nullptr);
  int32_t px = x, py = y, cx = 0, cy = 0, rx = 0, ry = 0;
  pdw_place_stamp(writer, width, height, 1, 1, &px, &py, &cx, &cy);
  pdw_rotate_offset(writer, offset_x, offset_y, &rx, &ry);
  box->angle = angle;
  box->width = width;
  box->height = height;
  box->x = px;
  box->y = py;
  box->centre_x = cx;
  box->centre_y = cy;
  box->offset_x = rx;
  box->offset_y = ry;
  box->origin_x = ox;
  box->origin_y = oy;
  box->page_height = page_height;
}

void add_item_link(PdwContext* writer, int kind, const char* target, int page, float llx, float lly,
                   float urx, float ury, const char* destination) {
  if (!target) target = "";
  const int page_count = pdw_opened_page_count(writer);
  pdw_set_border_style(writer, PDW_BORDER_KEY_SOLID, 0);
  switch (kind) {
    case PDW_LINK_URI:
      if (*target) pdw_add_web_link(writer, llx, lly, urx, ury, target);
      break;
    case PDW_LINK_PAGE:
      pdw_add_page_link(writer, llx, lly, urx, ury, clamp_link_page(page, page_count), destination);
      break;
    case PDW_LINK_LAUNCH:
      if (*target) {
        std::string file(target);
        std::replace(file.begin(), file.end(), '\\', '/');
        pdw_add_launch_link(writer, llx, lly, urx, ury, file.c_str());
      }
      break;
    case PDW_LINK_FILE:
      if (*target)
        pdw_add_file_link(writer, llx, lly, urx, ury, target, clamp_link_page(page, page_count),
                          nullptr);
      break;
    default:
      break;
  }
}

void set_item_color(PdwContext* writer, const char* which, int colour) {
  const unsigned value = static_cast<unsigned>(colour);
  pdw_set_color(writer, which, PDW_SPACE_KEY_RGB, (value & 0xff) / 255.0f,
                ((value >> 8) & 0xff) / 255.0f, ((value >> 16) & 0xff) / 255.0f, 0);
}

int item_font(PdwContext* writer, const char* name) {
  if (!name || !*name) return -1;
  if (pdw_standard_font_code(name) != 0)
    return pdw_find_font(writer, name, pdw_default_encoding(writer), 0);
  return pdw_load_system_font(writer, name, 0);
}

void finish_item_streams(PdwContext* writer, int start_count, int layer) {
  const int count = pdw_restart_content_stream(writer);
  pdw_set_content_layer(writer, start_count - 1, count - 2, layer);
}
