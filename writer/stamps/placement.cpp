// Placing a stamp's box on the page: a position code on both axes becomes
// the box's top-left corner and centre on the page as it is displayed; an
// offset and points are turned by the page's rotation; the bounding box of
// a rotated box.
#include <math.h>

#include "writer/core/context.h"

namespace {

// The value in the range of an i32, the nearest bound when outside it.
int32_t clamp_i32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

}  // namespace

int32_t pdw_stamp_points(int32_t value) {
  if (value > PDW_MAX_PAGE_SIZE) return PDW_MAX_PAGE_SIZE;
  if (value < -PDW_MAX_PAGE_SIZE) return -PDW_MAX_PAGE_SIZE;
  return value;
}

int32_t pdw_stamp_page_rotation(const PdwContext* ctx) {
  int32_t rotation = ctx->page_defaults.existing_rotation;
  return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

namespace {

// The code that names the displayed page's place on the unrotated page:
// codes -1..-8 run clockwise, so a rotation shifts them; -9 stays.
int32_t rotate_position_code(int32_t code, int32_t rotation) {
  if (code > -1 || code < -8) return code;
  switch (rotation) {
    case 90:
      code += 2;
      if (code >= 0) code -= 8;
      break;
    case 180:
      code -= 4;
      if (code < -8) code += 8;
      break;
    case 270:
      code -= 2;
      if (code < -8) code += 8;
      break;
    default:
      break;
  }
  return code;
}

}  // namespace

void pdw_place_stamp(PdwContext* ctx, int32_t width, int32_t height, int32_t margin_x,
                     int32_t margin_y, int32_t* x, int32_t* y, int32_t* center_x,
                     int32_t* center_y) {
  if (!pdw_context_valid(ctx) || !x || !y) return;
  int64_t W = ctx->page_defaults.width_pt;
  int64_t H = ctx->page_defaults.height_pt;
  int64_t w = width, h = height, mx = margin_x, my = margin_y;
  int64_t px = *x, py = *y;
  // A box at a position of its own turns about its own centre.
  int64_t cx = px + w / 2, cy = py + h / 2;
  if (*x == *y && *x <= -1 && *x >= -9) {
    int32_t code = rotate_position_code(*x, pdw_stamp_page_rotation(ctx));
    // Columns: left, middle, right; rows: top, middle, bottom.
    int64_t left = mx, middle_x = (W - w) / 2, right = W - w - mx;
    int64_t top = my, middle_y = (H - h) / 2, bottom = H - h - my;
    int64_t left_c = mx + w / 2, middle_xc = W / 2, right_c = W - (mx + w / 2);
    int64_t top_c = my + h / 2, middle_yc = H / 2, bottom_c = H - (my + h / 2);
    switch (code) {
      case -1:
        px = left, py = top, cx = left_c, cy = top_c;
        break;
      case -2:
        px = middle_x, py = top, cx = middle_xc, cy = top_c;
        break;
      case -3:
        px = right, py = top, cx = right_c, cy = top_c;
        break;
      case -4:
        px = right, py = middle_y, cx = right_c, cy = middle_yc;
        break;
      case -5:
        px = right, py = bottom, cx = right_c, cy = bottom_c;
        break;
      case -6:
        px = middle_x, py = bottom, cx = middle_xc, cy = bottom_c;
        break;
      case -7:
        px = left, py = bottom, cx = left_c, cy = bottom_c;
        break;
      case -8:
        px = left, py = middle_y, cx = left_c, cy = middle_yc;
        break;
      default:
        px = middle_x, py = middle_y, cx = middle_xc, cy = middle_yc;
        break;
    }
  }
  *x = clamp_i32(px);
  *y = clamp_i32(py);
  if (center_x) *center_x = clamp_i32(cx);
  if (center_y) *center_y = clamp_i32(cy);
}

int32_t pdw_whole_percent(int32_t percent, int64_t whole) {
  return clamp_i32((int64_t)percent * whole / 100);
}

int32_t pdw_rotate_offset(PdwContext* ctx, int32_t dx, int32_t dy, int32_t* out_x, int32_t* out_y) {
  int32_t rotation = pdw_context_valid(ctx) ? pdw_stamp_page_rotation(ctx) : 0;
  int64_t x, y;
  switch (rotation) {
    case 90:
      x = dy, y = dx;
      break;
    case 180:
      x = -(int64_t)dx, y = dy;
      break;
    case 270:
      x = -(int64_t)dy, y = -(int64_t)dx;
      break;
    default:
      x = dx, y = -(int64_t)dy;
      break;
  }
  int32_t rx = clamp_i32(x), ry = clamp_i32(y);
  if (out_x) *out_x = rx;
  if (out_y) *out_y = ry;
  return ry;
}

void pdw_rotate_point(float* x, float* y, int32_t degrees) {
  if (!x || !y) return;
  const float kRadiansPerDegree = 0.017453292f;
  float angle = (float)degrees * kRadiansPerDegree;
  float c = cosf(angle), s = sinf(angle);
  float px = *x, py = *y;
  *x = px * c + py * s;
  *y = py * c - px * s;
}

void pdw_rotated_box_size(float* width, float* height, int32_t degrees) {
  if (!width || !height) return;
  int32_t r = degrees % 360;
  float ax = *width, ay = 0;        // (w, 0)
  float bx = *width, by = *height;  // (w, h)
  float cx = 0, cy = *height;       // (0, h)
  pdw_rotate_point(&ax, &ay, r);
  pdw_rotate_point(&bx, &by, r);
  pdw_rotate_point(&cx, &cy, r);
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  if (r <= 90) {
    max_x = bx, min_y = ay, max_y = cy;
  } else if (r <= 180) {
    min_x = ax, max_x = cx, min_y = by;
  } else if (r <= 270) {
    min_x = bx, min_y = cy, max_y = ay;
  } else {
    min_x = cx, max_x = ax, max_y = by;
  }
  *width = max_x - min_x;
  *height = max_y - min_y;
}
