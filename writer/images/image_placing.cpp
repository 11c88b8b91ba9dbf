// Placing an open image on the page: a reference to each band's XObject,
// drawn in a saved state under the matrix that maps the unit square to the
// band's place, the first band at the top.
#include <math.h>

#include "writer/core/context.h"

namespace {

// Scales whose magnitude is below this draw nothing visible.
const float kSmallestScale = 0.000015f;

// The procedure sets that drawing the colour kind needs.
int32_t image_procsets(int32_t kind) {
  if (kind == PDW_IMAGE_GRAY || kind == PDW_IMAGE_STENCIL) return PDW_PROCSET_IMAGE_B;
  if (kind == PDW_IMAGE_RGB || kind == PDW_IMAGE_CMYK) return PDW_PROCSET_IMAGE_C;
  if (kind == PDW_IMAGE_INDEXED) return PDW_PROCSET_IMAGE_C | PDW_PROCSET_IMAGE_I;
  return 0;
}

// Draws band XObject x with rows rows, its lower edge at y, and flags it
// (and the mask's XObject) as drawn on the page.
void draw_band(PdwContext* ctx, const PdwImageEntry* e, int32_t x, float rows, float left,
               float bottom, float scale) {
  PdwImageTables* t = &ctx->images;
  if (!pdw_save_state(ctx)) {
    // No level left: the restore only balances the refused save.
    pdw_restore_state(ctx);
    return;
  }
  const float m[6] = {scale * e->width, 0, 0, scale * rows, left, bottom};
  pdw_concat_matrix(ctx, m);
  pdw_printf(ctx, "/I%s%d Do ", ctx->doc_layer.resource_tag, x);
  t->xobjects[x].flags |= PDW_XOBJECT_DRAWN;
  if (e->mask_image >= 0) {
    const PdwImageEntry* mask = pdw_image_in_use(ctx, e->mask_image);
    if (mask) t->xobjects[mask->xobject].flags |= PDW_XOBJECT_DRAWN;
  }
  pdw_restore_state(ctx);
}

}  // namespace

void pdw_place_image(PdwContext* ctx, int32_t index, float x, float y, float scale) {
  if (!pdw_context_valid(ctx)) return;
  PdwImageEntry* e = pdw_image_in_use(ctx, index);
  if (!e) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, " %d  ", index);
    return;
  }
  // Outside a page (or inside a path) there is no content to draw into.
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_place_image")) return;
  if (!(fabsf(scale) >= kSmallestScale))
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%s", e->file_name ? e->file_name : "");
  int32_t procsets = image_procsets(e->color_kind);
  if (procsets) pdw_set_procset(ctx, ctx->page.procset | procsets);
  pdw_end_text_object(ctx);
  pdw_begin_content_stream(ctx);
  if (e->band_count == 1) e->band_rows = (int32_t)e->height;
  if (!(e->height > 0) || e->band_rows < 1) return;
  int64_t height = (int64_t)e->height;
  int64_t done = 0;
  PdwImageTables* t = &ctx->images;
  for (int32_t band = 0; done < height && band < e->band_count; band++) {
    int32_t xobject = e->xobject + band;
    if (xobject < 0 || xobject >= t->xobject_count) break;
    int64_t rows = done + e->band_rows > height ? height - done : e->band_rows;
    float bottom = y + scale * (float)(height - done - rows);
    draw_band(ctx, e, xobject, (float)rows, x, bottom, scale);
    done += e->band_rows;
  }
}
