// Drawing on a page of a parsed document: the page's old content runs
// inside a save and restore pair of streams of its own, the drawing goes
// into further content streams, each beneath or above the old content, and
// what the drawing used is merged into the page's resources.
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int pdw_begin_page_edit(PdwContext* ctx, int32_t page, float x1, float y1, float x2, float y2,
                        int32_t rotation) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT, "pdw_begin_page_edit")) return 0;
  const double box[4] = {x1, y1, x2, y2};
  pdw_set_stamp_page(ctx, page);
  if (!pdw_prepare_page_edit(ctx, box, rotation, NULL)) return 0;
  return pdw_begin_content_stream(ctx) == 3;
}

void pdw_end_page_edit_drawing(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  while (ctx->scope.top > 0 && pdw_current_scope(ctx) == PDW_SCOPE_PATH) pdw_pop_scope(ctx);
  pdw_concerns_end_page(ctx);
  pdw_end_content_stream(ctx);
  ctx->page.editing_existing = 0;
}

int32_t pdw_page_content_count(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->page.content_count : 0;
}

int32_t pdw_page_content_stream(const PdwContext* ctx, int32_t index, int32_t* layer) {
  if (!pdw_context_valid(ctx) || index < 0 || index >= ctx->page.content_count) return 0;
  if (layer) *layer = ctx->page.content_flags[index] ? PDW_LAYER_BENEATH : PDW_LAYER_ABOVE;
  return ctx->page.content_numbers[index] + ctx->existing.base;
}

char* pdw_merge_page_resources(PdwContext* ctx, const char* resources, size_t length,
                               size_t* merged_length) {
  if (merged_length) *merged_length = 0;
  if (!pdw_context_valid(ctx) || !resources) return NULL;
  PdwText text;
  pdw_text_init(&text);
  uint32_t mark = pdw_memory_mark(ctx);
  if (!pdw_text_append(ctx, &text, resources, length) || !pdw_merge_drawn_resources(ctx, &text)) {
    // The page's drawing would name resources that it lacks: memory that
    // cannot be had fails the output.
    if (!pdw_output_fail_refused(ctx, mark, "no memory for the page's resources"))
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "cannot merge the page's resources");
    pdw_text_free(ctx, &text);
    return NULL;
  }
  if (merged_length) *merged_length = text.length;
  return text.data;
}

void pdw_end_page_edit(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
  if (ctx->out.flags & PDW_OUTPUT_FLUSH_AT_PAGE_END) {
    pdw_seek_output_end(ctx);
    pdw_output_flush(ctx);
  }
}

int32_t pdw_restart_content_stream(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_end_content_stream(ctx);
  return pdw_begin_content_stream(ctx);
}

void pdw_page_geometry(const PdwContext* ctx, int32_t* origin_x, int32_t* origin_y, int32_t* width,
                       int32_t* height, int32_t* rotation) {
  if (!pdw_context_valid(ctx)) return;
  const PdwPageDefaults* d = &ctx->page_defaults;
  if (origin_x) *origin_x = d->origin_x;
  if (origin_y) *origin_y = d->origin_y;
  if (width) *width = d->width_pt;
  if (height) *height = d->height_pt;
  if (rotation) *rotation = pdw_stamp_page_rotation(ctx);
}

const char* pdw_default_encoding(const PdwContext* ctx) {
  return pdw_context_valid(ctx) && ctx->page_defaults.encoding ? ctx->page_defaults.encoding
                                                               : PDW_ENCODING_ALIAS;
}

int32_t pdw_opened_page_count(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->existing.page_count : 0;
}
