// The handle interface: an existing file opened by name behind a small
// integer handle, stamps queued on it, and the close that draws them on the
// selected pages and appends the update.
#include "writer/core/context.h"

int32_t pdw_open_file_handle(const char* path) {
  if (!path || !*path) return 0;
  // A full table refuses the open before the file is touched.
  if (!pdw_handle_available()) return PDW_OPEN_REFUSED;
  int code = PDW_OPEN_REFUSED;
  PdwContext* ctx = pdw_open_existing_file(path, &code);
  if (!ctx) return code;
  int32_t handle = pdw_handle_register(ctx);
  if (!handle) {
    pdw_delete(ctx);
    return PDW_OPEN_REFUSED;
  }
  pdw_reset_page_defaults(ctx, 0);
  return handle;
}

namespace {

// The pages to stamp, as first and last page numbers and a step, from the
// context's selection (a first page out of range is stored back clamped).
void pages_to_stamp(PdwContext* ctx, int32_t count, int32_t* first, int32_t* last, int32_t* step) {
  PdwStampTable* table = &ctx->stamp_table;
  int32_t a = table->select_first, n = table->select_count;
  *step = 1;
  *last = count;
  if (a == -1 && n == -1) {
    *first = 2;
    *step = 2;
  } else if (a == -2 && n == -2) {
    *first = 1;
    *step = 2;
  } else if (a == -3 && n == -3) {
    *first = count;
  } else {
    if (a <= 0) a = 1;
    if (a > count) a = count;
    table->select_first = a;
    *first = a;
    if (n > 0 && (int64_t)a + n - 1 < count) *last = a + n - 1;
  }
}

// Draws one stamp on the open page. Result 1 when it was drawn.
int draw_stamp(PdwContext* ctx, const PdwStampEntry* entry) {
  switch (entry->kind) {
    case PDW_STAMP_IMAGE:
      return pdw_draw_image_stamp(ctx, entry) == 1;
    case PDW_STAMP_TEXT:
      return pdw_draw_text_stamp(ctx, entry) == 1;
    case PDW_STAMP_LINE:
      return pdw_draw_line_stamp(ctx, entry) == 1;
    default:
      return 1;
  }
}

// Draws the stamp table on every selected page. Result 1 when every stamp
// was drawn on every page.
int stamp_pages(PdwContext* ctx) {
  int32_t count = pdw_existing_page_count(ctx);
  PdwStampTable* table = &ctx->stamp_table;
  int ok = 1;
  // Images are opened once, before any page, and serve every page.
  for (int32_t k = 0; k < table->capacity; k++) {
    PdwStampEntry* entry = &table->entries[k];
    if (entry->kind == PDW_STAMP_IMAGE && pdw_open_stamp_image(ctx, entry) != 1) ok = 0;
  }
  // No content stream is opened after the last stamp of a page.
  int32_t final_entry = -1;
  for (int32_t k = 0; k < table->capacity; k++)
    if (table->entries[k].kind != PDW_STAMP_FREE) final_entry = k;
  int32_t first = 0, last = 0, step = 1;
  pages_to_stamp(ctx, count, &first, &last, &step);
  for (int32_t number = first; number >= 1 && number <= last; number += step) {
    pdw_set_stamp_page(ctx, number);
    if (!pdw_begin_existing_page(ctx, number - 1)) {
      ok = 0;
      continue;
    }
    for (int32_t k = 0; k < table->capacity; k++) {
      ctx->stamping.last_on_page = k == final_entry;
      if (!draw_stamp(ctx, &table->entries[k])) ok = 0;
    }
    ctx->stamping.last_on_page = 0;
    if (!pdw_end_existing_page(ctx, number - 1)) ok = 0;
  }
  for (int32_t k = 0; k < table->capacity; k++) pdw_close_stamp_image(ctx, &table->entries[k]);
  return ok;
}

}  // namespace

int pdw_close_file_handle(int32_t handle) {
  PdwContext* ctx = pdw_handle_lookup(handle);
  if (!pdw_context_valid(ctx)) return 0;
  int ok = 1;
  if (ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE && pdw_existing_page_count(ctx) >= 1)
    ok = stamp_pages(ctx);
  pdw_reset_page_defaults(ctx, 0);
  if (!pdw_finish_file(ctx)) ok = 0;
  pdw_handle_release(handle);
  return ok;
}
