// draw_shapes OUT.pdf: writes one page of shapes drawn with the writer's
// graphics and colour operators: a red filled rectangle, a dashed stroked
// path, a CMYK fill, a separation (spot) colour in three tints, and a
// staircase of nested saved states, each turned and scaled from the one
// around it.
#include <stdio.h>

#include "writer/pdw.h"

namespace {

// The red rectangle: its lower-left corner and size, in points.
const float kRedX = 30, kRedY = 600, kRedSize = 120;

void draw_red_rectangle(PdwContext* ctx) {
  pdw_set_color(ctx, "fill", "rgb", 1, 0, 0, 0);
  pdw_rect(ctx, kRedX, kRedY, kRedSize, kRedSize);
  pdw_fill_path(ctx);
}

void draw_dashed_path(PdwContext* ctx) {
  pdw_save_state(ctx);
  pdw_set_color(ctx, "stroke", "rgb", 0, 0.2f, 0.8f, 0);
  pdw_set_line_width(ctx, 3);
  pdw_set_line_cap(ctx, 1);
  pdw_set_line_join(ctx, 1);
  pdw_set_dash(ctx, 9, 5);
  pdw_move_to(ctx, 180, 600);
  pdw_line_to(ctx, 230, 720);
  pdw_line_to(ctx, 280, 620);
  pdw_line_to(ctx, 330, 710);
  pdw_line_to(ctx, 380, 600);
  pdw_stroke_path(ctx);
  pdw_restore_state(ctx);
}

void draw_cmyk_fill(PdwContext* ctx) {
  pdw_set_color(ctx, "fill", "cmyk", 0, 0.45f, 0.9f, 0);
  pdw_rect(ctx, 420, 600, 120, 120);
  pdw_fill_path(ctx);
}

// A spot colour whose alternate is a deep green, shown at three tints.
void draw_separation(PdwContext* ctx) {
  pdw_save_state(ctx);
  pdw_set_color(ctx, "fill", "cmyk", 0.9f, 0.1f, 0.8f, 0.2f);
  int32_t spot = pdw_add_colorspace(ctx, PDW_COLORSPACE_SEPARATION, "Sheaf Green");
  const float tints[3] = {1, 0.6f, 0.3f};
  for (int i = 0; i < 3; i++) {
    pdw_set_color(ctx, "fill", "spot", (float)spot, tints[i], 0, 0);
    pdw_rect(ctx, 30 + 60 * (float)i, 420, 50, 120);
    pdw_fill_path(ctx);
  }
  pdw_restore_state(ctx);
}

// Each level saves the state, moves to the next step, turns by 12 degrees,
// shrinks a little and fills a square in a lighter gray.
void draw_nested_levels(PdwContext* ctx) {
  pdw_translate(ctx, 300, 380);
  pdw_set_line_width(ctx, 0.5f);
  for (int level = 0; level < 6; level++) {
    pdw_save_state(ctx);
    pdw_translate(ctx, 45, 12);
    pdw_rotate(ctx, 12);
    pdw_scale(ctx, 0.92f, 0.92f);
    pdw_set_color(ctx, "fill", "gray", 0.15f * (float)level, 0, 0, 0);
    pdw_rect(ctx, 0, 0, 80, 80);
    pdw_fill_path(ctx);
    pdw_rect(ctx, 0, 0, 80, 80);
    pdw_stroke_path(ctx);
  }
  for (int level = 0; level < 6; level++) pdw_restore_state(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: draw_shapes OUT.pdf\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "draw_shapes: cannot create %s\n", argv[1]);
    return 1;
  }
  pdw_begin_page(ctx, 612, 792, 0);
  pdw_save_state(ctx);
  draw_red_rectangle(ctx);
  draw_dashed_path(ctx);
  draw_cmyk_fill(ctx);
  draw_separation(ctx);
  pdw_save_state(ctx);
  draw_nested_levels(ctx);
  pdw_restore_state(ctx);
  pdw_restore_state(ctx);
  pdw_end_page(ctx);
  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "draw_shapes: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
