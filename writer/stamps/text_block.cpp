// Drawing a block of text on the open page: laid out and aligned, placed by
// position or code on the page as displayed, turned with the page and the
// block's own rotation, coloured and linked, in content streams of its own
// that lie beneath or on top of the page's old content.
#include <math.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The colour components of a Windows colour value (red in the low byte).
void color_components(int32_t color, float rgb[3]) {
  uint32_t value = (uint32_t)color;
  rgb[0] = (float)(value & 0xff) / 255.0f;
  rgb[1] = (float)((value >> 8) & 0xff) / 255.0f;
  rgb[2] = (float)((value >> 16) & 0xff) / 255.0f;
}

}  // namespace

void pdw_set_stamp_color(PdwContext* ctx, const char* which, int32_t color) {
  float rgb[3];
  color_components(color, rgb);
  pdw_set_color(ctx, which, PDW_SPACE_KEY_RGB, rgb[0], rgb[1], rgb[2], 0);
}

int pdw_add_stamp_link(PdwContext* ctx, const float rect[4], int32_t kind, const char* target,
                       int32_t page, int32_t page_count, int rotated) {
  if (kind < PDW_LINK_URI || kind > PDW_LINK_FILE) return 1;
  int has_target = target && *target;
  if (kind != PDW_LINK_PAGE && !has_target) return 1;
  if (page > page_count) page = page_count;
  if (page < 1) page = 1;
  pdw_set_border_style(ctx, PDW_BORDER_KEY_SOLID, 0);
  switch (kind) {
    case PDW_LINK_URI:
      return pdw_add_web_link(ctx, rect[0], rect[1], rect[2], rect[3], target);
    case PDW_LINK_PAGE:
      return pdw_add_page_link(ctx, rect[0], rect[1], rect[2], rect[3], page,
                               rotated ? PDW_DEST_KEY_RETAIN : NULL);
    case PDW_LINK_LAUNCH: {
      char* copy = pdw_strdup_bytes(ctx, target);
      if (!copy) {
        pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the target of a link: %s", target);
        return 0;
      }
      for (char* c = copy; *c; c++)
        if (*c == '\\') *c = '/';
      int added = pdw_add_launch_link(ctx, rect[0], rect[1], rect[2], rect[3], copy);
      pdw_free(ctx, copy);
      return added;
    }
    default:
      return pdw_add_file_link(ctx, rect[0], rect[1], rect[2], rect[3], target, page, NULL);
  }
}

int32_t pdw_stamp_angle(const PdwContext* ctx, int32_t rotation) {
  int64_t angle = (int64_t)rotation + pdw_stamp_page_rotation(ctx);
  if (angle < 0 || angle > 720) angle = (angle % 360 + 360) % 360;
  return (int32_t)angle;
}

int32_t pdw_whole_points_up(double value) {
  const double kNoise = 0.001;
  return pdw_truncate_to_i32(ceil(value - kNoise));
}

void pdw_rotated_whole_box(int32_t* width, int32_t* height, int32_t angle) {
  float w = (float)*width, h = (float)*height;
  pdw_rotated_box_size(&w, &h, angle);
  *width = pdw_whole_points_up(w);
  *height = pdw_whole_points_up(h);
}

void pdw_finish_stamp_streams(PdwContext* ctx, int32_t first, int32_t layer) {
  pdw_end_content_stream(ctx);
  int next = !ctx->stamping.last_on_page;
  if (next) pdw_begin_content_stream(ctx);
  // The streams from the one open when the stamp began up to the one just
  // ended lie where the stamp's layer says.
  pdw_set_content_layer(ctx, first - 1, ctx->page.content_count - 1 - next, layer);
}

int pdw_draw_text_block(PdwContext* ctx, const PdwTextBlock* block, int32_t font, const char* text,
                        size_t length) {
  if (!pdw_context_valid(ctx) || !block || block->size <= 0) return 0;
  int32_t angle = pdw_stamp_angle(ctx, block->rotation);
  int32_t first = ctx->page.content_count;
  int32_t x = block->x ? pdw_stamp_points(block->x) : 1;
  int32_t y = block->y ? pdw_stamp_points(block->y) : 1;
  int32_t size = pdw_stamp_points(block->size);
  int32_t width = pdw_stamp_points(block->width), height = pdw_stamp_points(block->height);
  pdw_set_font(ctx, font, (float)size);

  uint32_t mark = pdw_memory_mark(ctx);
  PdwTextLines* lines = (PdwTextLines*)pdw_alloc(ctx, sizeof(PdwTextLines));
  if (!lines || !pdw_layout_text_lines(ctx, font, size, width, height, block->wrap, angle, text,
                                       length, lines)) {
    pdw_report_refused_memory(ctx, mark, "no memory for the lines of a text");
    pdw_free(ctx, lines);
    return 0;
  }
  int32_t box_width = width > 0 ? width : lines->max_width;
  // A stamp keeps every line, so that their height may pass the range of 32
  // bits: it is reckoned wide, as the layout reckons it, and held within
  // that range, as the placement holds what it gives.
  int32_t box_height = height > 0 ? height : pdw_truncate_to_i32(((double)size + 2) * lines->count);
  if (!pdw_align_text_lines(ctx, font, size, box_width, block->center, block->right, lines)) {
    pdw_report_refused_memory(ctx, mark, "no memory for the lines of a text");
    pdw_free_text_lines(ctx, lines);
    pdw_free(ctx, lines);
    return 0;
  }
  int32_t text_width = box_width, text_height = box_height;
  if (angle != 0) pdw_rotated_whole_box(&box_width, &box_height, angle);
  int32_t cx = 0, cy = 0, odx = 0, ody = 0;
  pdw_place_stamp(ctx, box_width, box_height, 1, 1, &x, &y, &cx, &cy);
  pdw_rotate_offset(ctx, pdw_stamp_points(block->dx), pdw_stamp_points(block->dy), &odx, &ody);

  pdw_save_state(ctx);
  pdw_set_font(ctx, font, (float)size);
  pdw_set_stamp_color(ctx, PDW_COLOR_KEY_FILL, block->color);
  if (block->decoration) pdw_set_parameter(ctx, PDW_PARAM_TEXT_DECORATION, 1.0f);
  const PdwPageDefaults* page = &ctx->page_defaults;
  float ox = (float)page->origin_x, oy = (float)page->origin_y, H = (float)page->height_pt;
  float rect[4];
  if (angle != 0) {
    float px = ox + (float)cx + (float)odx, py = oy + H - (float)cy + (float)ody;
    pdw_translate(ctx, px, py);
    pdw_rotate(ctx, (float)angle);
    pdw_set_text_position(ctx, -(float)text_width / 2, (float)text_height / 2 - (float)size);
    rect[0] = px - (float)box_width / 2;
    rect[1] = py - (float)box_height / 2;
    rect[2] = px + (float)box_width / 2;
    rect[3] = py + (float)box_height / 2;
  } else {
    float tx = ox + (float)odx + (float)x;
    float ty = oy + H - (float)y - (float)size + (float)ody + 2;
    pdw_set_text_position(ctx, tx, ty);
    rect[0] = tx;
    rect[1] = ty - (float)box_height + (float)size;
    rect[2] = tx + (float)box_width;
    rect[3] = ty + (float)size;
  }
  int linked = pdw_add_stamp_link(ctx, rect, block->link_kind, block->link_target, block->link_page,
                                  block->page_count, angle != 0);
  for (int32_t k = 0; k < lines->count; k++) {
    pdw_show_text(ctx, lines->lines[k]);
    pdw_continue_text(ctx, "");
  }
  if (block->decoration) pdw_set_parameter(ctx, PDW_PARAM_TEXT_DECORATION, 0.0f);
  pdw_restore_state(ctx);
  pdw_free_text_lines(ctx, lines);
  pdw_free(ctx, lines);
  pdw_finish_stamp_streams(ctx, first, block->layer);
  return linked;
}
