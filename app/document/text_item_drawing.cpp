// Drawing a text item on the open page of a handle's writer: macros
// expanded, lines laid out and aligned, the box placed by position code or
// coordinates on the page as displayed, rotated, coloured, optionally
// linked, in content streams of its own beneath or above the page's
// existing content.
#include <cstring>
#include <memory>

#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// Sets the text position (turning the coordinate system about the box's
// centre first when the item is rotated) and adds the link. text_width and
// text_height are the unrotated box.
void place_text_item(PdwContext* writer, const TextItem& item, const ItemBox& box, int size,
                     int text_width, int text_height) {
  const float s = static_cast<float>(size);
  if (box.angle != 0) {
    const float tx = box.pivot_x(), ty = box.pivot_y();
    pdw_translate(writer, tx, ty);
    pdw_rotate(writer, static_cast<float>(box.angle));
    pdw_set_text_position(writer, static_cast<float>(-text_width / 2),
                          static_cast<float>(text_height / 2) - s);
    const float bw = static_cast<float>(box.width) / 2, bh = static_cast<float>(box.height) / 2;
    add_item_link(writer, item.link_kind, item.link_target, item.link_page, tx - bw, ty - bh,
                  tx + bw, ty + bh, PDW_DEST_KEY_RETAIN);
    return;
  }
  const float tx = box.left();
  const float ty = box.top() - s + 2;
  pdw_set_text_position(writer, tx, ty);
  add_item_link(writer, item.link_kind, item.link_target, item.link_page, tx,
                ty + s - static_cast<float>(box.height), tx + static_cast<float>(box.width), ty + s,
                nullptr);
}

}  // namespace

int DocumentHandle::draw_text_item(const TextItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  const int angle = item_angle(writer, item->rotation);

  size_t length = 0;
  char* expanded = pdw_expand_stamp_macros(writer, item->text ? item->text : "", &length);
  if (!expanded) return 0;
  const int start_count = pdw_page_content_count(writer);
  const int font = item_font(writer, item->font_name);
  if (font < 0) {
    pdw_free(writer, expanded);
    return 0;
  }
  const int size = item->font_size;
  pdw_set_font(writer, font, static_cast<float>(size));

  auto layout = std::make_unique<PdwTextLines>();
  const int laid_out = pdw_layout_text_lines(writer, font, size, item->box_width, item->box_height,
                                             item->word_wrap, expanded, length, layout.get());
  pdw_free(writer, expanded);
  if (!laid_out) return 0;
  const int text_width = item->box_width > 0 ? item->box_width : layout->max_width;
  const int text_height = item->box_height > 0 ? item->box_height : (size + 2) * layout->count;
  if (!pdw_align_text_lines(writer, font, size, text_width, item->alignment == kAlignCentre,
                            item->alignment == kAlignRight, layout.get())) {
    pdw_free_text_lines(writer, layout.get());
    return 0;
  }

  int box_width = text_width, box_height = text_height;
  if (angle != 0) turn_item_box(angle, &box_width, &box_height);
  ItemBox box;
  place_item_box(writer, box_width, box_height, item->x == 0 ? 1 : item->x,
                 item->y == 0 ? 1 : item->y, item->offset_x, item->offset_y, angle, &box);

  pdw_save_state(writer);
  pdw_set_font(writer, font, static_cast<float>(size));
  set_item_color(writer, PDW_COLOR_KEY_FILL, item->color);
  if (item->decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 1);
  place_text_item(writer, *item, box, size, text_width, text_height);
  for (int32_t k = 0; k < layout->count; ++k) {
    pdw_show_text_n(writer, layout->lines[k], std::strlen(layout->lines[k]));
    pdw_continue_text(writer, "");
  }
  if (item->decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 0);
  pdw_restore_state(writer);
  pdw_free_text_lines(writer, layout.get());

  finish_item_streams(writer, start_count, item->layer);
  return 1;
}
