// Drawing a paragraph item on the open page of a handle's writer: the
// file's lines wrapped and paged, each line shown at the left margin one
// font size below the last, optionally over a filled box, underlined and
// turned; page breaks end the page and begin the next one, which a page
// grown or widened for the paragraph does not outlast.
#include "app/document/paragraph_item_drawing.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "app/document/paragraph_text.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

// value within the range of int.
int clamped_int(int64_t value) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(value, INT_MIN), INT_MAX));
}

// 1 for a coordinate that a frame may have.
bool frame_coordinate(int value) {
  return value >= 0 && value < kMaxParagraphPageSize;
}

}  // namespace

int select_paragraph_font(PdwContext* writer, const ParagraphItem& item) {
  const int font = item_font(writer, item.font_name);
  if (font >= 0) pdw_set_font(writer, font, static_cast<float>(item.font_size));
  return font;
}

int draw_text_frame(PdwContext* writer, int x1, int y1, int x2, int y2, int line_width,
                    int stroke_color, int fill, int fill_color) {
  if (!frame_coordinate(x1) || !frame_coordinate(y1) || !frame_coordinate(x2) ||
      !frame_coordinate(y2) || x1 == x2 || y1 == y2)
    return 0;
  const int x_min = std::min(x1, x2), x_max = std::max(x1, x2);
  const int y_min = std::min(y1, y2), y_max = std::max(y1, y2);
  if (line_width <= 0) line_width = 1;
  line_width = std::min(line_width, 1000);
  int32_t ox = 0, oy = 0, height = 0;
  pdw_page_geometry(writer, &ox, &oy, nullptr, &height, nullptr);
  pdw_save_state(writer);
  pdw_set_stamp_color(writer, PDW_COLOR_KEY_STROKE, stroke_color);
  if (fill) pdw_set_stamp_color(writer, PDW_COLOR_KEY_FILL, fill_color);
  pdw_set_line_width(writer, static_cast<float>(line_width));
  pdw_rect(writer, static_cast<float>(ox + x_max), static_cast<float>(oy + height - y_min),
           static_cast<float>(x_min - x_max), static_cast<float>(y_min - y_max));
  if (fill)
    pdw_fill_path(writer);
  else
    pdw_stroke_path(writer);
  pdw_restore_state(writer);
  return 1;
}

int DocumentHandle::draw_paragraph_item(const ParagraphItem* item, PageSpec* spec) {
  PdwContext* writer = writer_;
  if (!item || !spec || !writer) return 0;
  // A page of the opened file keeps its size, and no pages follow it.
  ParagraphItem flow = *item;
  const bool edited = drawing_page_ == kDrawingEditedPage;
  if (edited) flow.widen_page = flow.grow_page = flow.split_pages = 0;

  std::vector<std::string> lines;
  if (!load_text_file_lines(flow, &lines)) return 0;
  int font = select_paragraph_font(writer, flow);
  if (font < 0) return 0;
  if (!edited) pdw_set_page_rotation(writer, spec->rotation(-1));
  wrap_paragraph_lines(writer, flow, spec, font, &lines);
  split_paragraph_pages(writer, flow, spec, &lines);

  const int angle = (360 - flow.rotation % 360) % 360;
  const int64_t size = flow.font_size;
  const float text_size = static_cast<float>(size);
  int64_t page_width = spec->width(-1);
  int64_t x = 0, y = 0;
  int index = 0;  // the line's index on its page
  for (const std::string& line : lines) {
    if (index == 0) {
      x = flow.margin_left;
      y = flow.margin_top;
    } else {
      y += size;
    }
    const int64_t line_width =
        pdw_whole_points_up(pdw_string_width_n(writer, line.data(), line.size(), font, text_size));
    if (flow.widen_page) {
      const int64_t wide = line_width + flow.margin_right + flow.margin_left;
      if (wide > page_width) {
        page_width = std::min<int64_t>(wide, kMaxParagraphPageSize);
        pdw_set_parameter(writer, PDW_PARAM_PAGE_WIDTH, static_cast<float>(page_width));
      }
    }
    if (is_page_break(line)) {
      pdw_end_page(writer);
      // A paragraph on an inserted page goes on in the pages after it.
      const int position = drawing_page_ > 0 ? ++drawing_page_ : 0;
      pdw_begin_page(writer, static_cast<float>(spec->width(-1)),
                     static_cast<float>(spec->height(-1)), position);
      font = select_paragraph_font(writer, flow);
      if (font < 0) return 0;
      page_width = spec->width(-1);
      index = 0;
      continue;
    }

    int32_t ox = 0, oy = 0, height = 0;
    pdw_page_geometry(writer, &ox, &oy, nullptr, &height, nullptr);
    if (flow.background != -1)
      draw_text_frame(writer, clamped_int(x), clamped_int(y - 2), clamped_int(x + line_width),
                      clamped_int(y + size - 2), 1, flow.background, 1, flow.background);
    if (flow.decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 1);
    if (angle == 0) {
      pdw_set_text_position(writer, static_cast<float>(ox + x),
                            static_cast<float>(oy + height - y - size));
    } else {
      float box_width = static_cast<float>(line_width), box_height = text_size;
      pdw_rotated_box_size(&box_width, &box_height, angle);
      pdw_save_state(writer);
      pdw_translate(writer, static_cast<float>(ox + x) + box_width * 0.5f,
                    static_cast<float>(oy + height - y) - box_height * 0.5f);
      pdw_rotate(writer, static_cast<float>(angle));
      pdw_set_text_position(writer, static_cast<float>(line_width) * -0.5f,
                            text_size * 0.5f - text_size);
    }
    pdw_set_stamp_color(writer, PDW_COLOR_KEY_BOTH, flow.color);
    pdw_show_text_n(writer, line.data(), line.size());
    pdw_continue_text(writer, "");
    if (angle != 0) pdw_restore_state(writer);
    if (flow.decoration) pdw_set_parameter(writer, PDW_PARAM_TEXT_DECORATION, 0);
    ++index;
  }
  return 1;
}
