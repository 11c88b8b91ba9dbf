// Line stamps: a straight line across the page (or a percentage of it as
// displayed), placed, turned and coloured like the other stamps.
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The line's length: a percentage of the displayed page's height or width
// (the unrotated page's width or height on a page turned by 90 or 270), or
// the displayed width.
int32_t line_block_length(const PdwContext* ctx, const PdwLineBlock* block) {
  int32_t W = ctx->page_defaults.width_pt, H = ctx->page_defaults.height_pt;
  int32_t rotation = pdw_stamp_page_rotation(ctx);
  int turned = rotation == 90 || rotation == 270;
  int32_t displayed_height = turned ? W : H, displayed_width = turned ? H : W;
  int32_t height_percent = pdw_stamp_points(block->height_percent);
  int32_t width_percent = pdw_stamp_points(block->width_percent);
  if (height_percent > 0) return pdw_whole_percent(height_percent, displayed_height);
  if (width_percent > 0) return pdw_whole_percent(width_percent, displayed_width);
  return displayed_width;
}

}  // namespace

int pdw_draw_line_block(PdwContext* ctx, const PdwLineBlock* block) {
  if (!pdw_context_valid(ctx) || !block) return 0;
  int32_t angle = pdw_stamp_angle(ctx, block->rotation);
  int32_t first = ctx->page.content_count;
  int32_t length = line_block_length(ctx, block);
  int32_t thickness = pdw_stamp_points(block->thickness);
  int32_t x = pdw_stamp_points(block->x), y = pdw_stamp_points(block->y);
  int32_t cx = 0, cy = 0, odx = 0, ody = 0;
  pdw_place_stamp(ctx, length, thickness, 1, 1, &x, &y, &cx, &cy);
  pdw_rotate_offset(ctx, pdw_stamp_points(block->dx), pdw_stamp_points(block->dy), &odx, &ody);

  const PdwPageDefaults* page = &ctx->page_defaults;
  float ox = (float)page->origin_x, oy = (float)page->origin_y, H = (float)page->height_pt;
  pdw_save_state(ctx);
  pdw_set_stamp_color(ctx, PDW_COLOR_KEY_STROKE, block->color);
  pdw_set_line_width(ctx, (float)thickness);
  if (angle != 0) {
    // Drawn about the box's centre, where the origin now stands.
    pdw_translate(ctx, ox + (float)cx + (float)odx, oy + H - (float)cy + (float)ody);
    pdw_rotate(ctx, (float)angle);
    float ly = (float)thickness / 2 + (float)y - (float)cy;
    int64_t lx = (int64_t)x - cx;
    pdw_move_to(ctx, (float)lx, ly);
    pdw_line_to(ctx, (float)(lx + length), ly);
  } else {
    float lx = ox + (float)odx + (float)x;
    float ly = oy + H + (float)ody - (float)y - (float)thickness;
    pdw_move_to(ctx, lx, ly);
    pdw_line_to(ctx, lx + (float)length, ly);
  }
  pdw_stroke_path(ctx);
  pdw_restore_state(ctx);
  pdw_finish_stamp_streams(ctx, first, block->layer);
  return 1;
}

int pdw_draw_line_stamp(PdwContext* ctx, const PdwStampEntry* entry) {
  if (!pdw_context_valid(ctx) || !entry || entry->kind != PDW_STAMP_LINE) return 0;
  PdwLineBlock block = {};
  block.x = entry->x;
  block.y = entry->y;
  block.thickness = entry->width;
  block.color = entry->color;
  block.dx = entry->dx;
  block.dy = entry->dy;
  block.rotation = entry->rotation;
  block.layer = entry->layer;
  block.width_percent = entry->width_percent;
  block.height_percent = entry->height_percent;
  return pdw_draw_line_block(ctx, &block);
}
