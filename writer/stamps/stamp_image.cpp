// Image stamps: the image file's type found from its first bytes, the image
// opened once for all the pages it is stamped on, and drawn on each page
// scaled into its box, placed and turned like a text stamp.
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int pdw_open_stamp_image(PdwContext* ctx, PdwStampEntry* entry) {
  // Set before any check, so every failure leaves the entry without an image;
  // pdw_close_stamp_image and pdw_draw_image_stamp both skip an entry whose image is -1.
  entry->image = -1;
  int32_t type = pdw_image_file_type(entry->file_name);
  if (type < 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open image stamp %s", entry->file_name);
    return 0;
  }
  if (!type) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image stamp %s is of no known type", entry->file_name);
    return 0;
  }
  // A TIFF file is opened at its page 1 only; every other known type is opened as a whole file.
  int32_t index = type == PDW_IMAGE_TYPE_TIFF ? pdw_open_image_page(ctx, type, entry->file_name, 1)
                                              : pdw_open_image_file(ctx, type, entry->file_name);
  if (index < 0) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image stamp %s cannot be read", entry->file_name);
    return 0;
  }
  float width = pdw_get_image_size(ctx, 1, index);
  float height = pdw_get_image_size(ctx, 2, index);
  // The negated comparisons also refuse a NaN size. A zero or negative size gets the same error as
  // an oversized one.
  if (!(width < (float)PDW_MAX_PAGE_SIZE) || !(height < (float)PDW_MAX_PAGE_SIZE) || !(width > 0) ||
      !(height > 0)) {
    // The image is closed before the error is reported, so a refused image is not left open. The
    // -1 result tells this case apart from the 0 of an unreadable or unknown file.
    pdw_close_image(ctx, index);
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "image stamp %s is too large", entry->file_name);
    return -1;
  }
  entry->image = index;
  return 1;
}

void pdw_close_stamp_image(PdwContext* ctx, PdwStampEntry* entry) {
  if (entry->image >= 0) pdw_close_image(ctx, entry->image);
  // Reset even when nothing was open, so a second call does nothing.
  entry->image = -1;
}

namespace {

// Scale and box side for one direction: the box side (0 or below: the
// image's own size) and a percentage that scales an image left at its own
// size.
void image_block_side(float image, int32_t side, int32_t percent, float* scale, int32_t* box) {
  // With no box side, the image keeps its own size at scale 1. With a side, the scale maps the
  // image onto it: image 200, side 300 gives 1.5 and box 300.
  if (side <= 0) {
    *scale = 1.0f;
    *box = pdw_truncate_to_i32(image);
  } else {
    *scale = (float)side / image;
    *box = side;
  }
  // The percentage counts only when the scale is exactly 1, which includes a side equal to the
  // image's size. Example: image 200, no side, 50 % gives scale 0.5 and box 100.
  if (percent > 0 && *scale == 1.0f) {
    *scale = (float)percent * 0.01f;
    *box = pdw_whole_percent(percent, *box);
  }
}

}  // namespace

int pdw_draw_image_block(PdwContext* ctx, const PdwImageBlock* block) {
  if (!pdw_context_valid(ctx) || !block || block->image < 0) return 0;
  int32_t angle = pdw_stamp_angle(ctx, block->rotation);
  // Remembered so that pdw_finish_stamp_streams can give this stamp's layer to the streams it
  // opens.
  int32_t first = ctx->page.content_count;
  float sx, sy;
  int32_t bw, bh;
  image_block_side(pdw_get_image_size(ctx, 1, block->image), pdw_stamp_points(block->width),
                   pdw_stamp_points(block->width_percent), &sx, &bw);
  image_block_side(pdw_get_image_size(ctx, 2, block->image), pdw_stamp_points(block->height),
                   pdw_stamp_points(block->height_percent), &sy, &bh);
  // Refuses a zero, negative or NaN scale before the divisions by sx and sy below.
  if (!(sx > 0) || !(sy > 0)) return 0;
  // A position of 0 is taken as 1.
  int32_t x = block->x ? pdw_stamp_points(block->x) : 1;
  int32_t y = block->y ? pdw_stamp_points(block->y) : 1;
  // The unrotated box is kept for placing the image, while bw and bh grow to the rotated bounding
  // box used for placement and the link.
  int32_t image_width = bw, image_height = bh;
  if (angle != 0) pdw_rotated_whole_box(&bw, &bh, angle);
  int32_t cx = 0, cy = 0, odx = 0, ody = 0;
  pdw_place_stamp(ctx, bw, bh, 1, 1, &x, &y, &cx, &cy);
  pdw_rotate_offset(ctx, pdw_stamp_points(block->dx), pdw_stamp_points(block->dy), &odx, &ody);

  const PdwPageDefaults* page = &ctx->page_defaults;
  // The stamp's y runs downward from the top, the page's upward from the origin, hence oy + H - y.
  float ox = (float)page->origin_x, oy = (float)page->origin_y, H = (float)page->height_pt;
  float rect[4];
  pdw_save_state(ctx);
  if (angle != 0) {
    // cx and cy serve as the box's centre: the origin moves there, then rotation and scaling apply
    // about it.
    float px = ox + (float)cx + (float)odx, py = oy + H - (float)cy + (float)ody;
    pdw_translate(ctx, px, py);
    pdw_rotate(ctx, (float)angle);
    pdw_scale(ctx, sx, sy);
    // Divided by the scale so that, once scaled, the image's centre sits on the origin. Example:
    // box 100, sx 0.5 gives -100, which is -50 on the page.
    pdw_place_image(ctx, block->image, (-(float)image_width / 2) / sx,
                    (-(float)image_height / 2) / sy, 1.0f);
    // The link covers the rotated bounding box around the centre.
    rect[0] = px - (float)bw / 2;
    rect[1] = py - (float)bh / 2;
    rect[2] = px + (float)bw / 2;
    rect[3] = py + (float)bh / 2;
  } else {
    float left = ox + (float)odx + (float)x;
    float bottom = oy + H + (float)ody - (float)y - (float)bh;
    pdw_scale(ctx, sx, sy);
    // The scale also applies to the placement point, so left and bottom are divided by it.
    // Example: left 72 with sx 2 becomes 36.
    pdw_place_image(ctx, block->image, left / sx, bottom / sy, 1.0f);
    rect[0] = left;
    rect[1] = bottom;
    rect[2] = left + (float)bw;
    rect[3] = bottom + (float)bh;
  }
  pdw_restore_state(ctx);
  // The link's rectangle is in the page's own space, outside the scaling.
  int linked = pdw_add_stamp_link(ctx, rect, block->link_kind, block->link_target, block->link_page,
                                  block->page_count, 0);
  pdw_finish_stamp_streams(ctx, first, block->layer);
  // The result is the link call's result.
  return linked;
}

int pdw_draw_image_stamp(PdwContext* ctx, const PdwStampEntry* entry) {
  if (!pdw_context_valid(ctx) || !entry || entry->kind != PDW_STAMP_IMAGE || entry->image < 0)
    return 0;
  PdwImageBlock block = {};
  block.image = entry->image;
  block.x = entry->x;
  block.y = entry->y;
  block.width = entry->width;
  block.height = entry->height;
  block.width_percent = entry->width_percent;
  block.height_percent = entry->height_percent;
  block.dx = entry->dx;
  block.dy = entry->dy;
  block.rotation = entry->rotation;
  block.layer = entry->layer;
  block.link_kind = entry->link_kind;
  block.link_target = entry->link_target;
  block.link_page = entry->link_page;
  // Links to pages are bounded by the document's existing page count.
  block.page_count = ctx->existing.page_count;
  return pdw_draw_image_block(ctx, &block);
}
