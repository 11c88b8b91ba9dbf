// Queuing stamps on a handle: text, image and line stamps with their
// defaults, and the pages the close stamps.
#include <string.h>

#include "writer/core/context.h"

namespace {

// The context behind handle when it holds a file opened for appending.
PdwContext* stamp_context(int32_t handle) {
  // Only contexts in appended-update mode qualify; any other handle yields NULL, so the adders
  // return 0 and queue nothing.
  PdwContext* ctx = pdw_handle_lookup(handle);
  if (!pdw_context_valid(ctx) || ctx->writing_mode != PDW_WRITING_APPENDED_UPDATE) return NULL;
  return ctx;
}

// Copies the link of a stamp. Result 1, or 0 when memory runs out.
int set_stamp_link(PdwContext* ctx, PdwStampEntry* entry, int32_t kind, const char* target,
                   int32_t page) {
  entry->link_kind = kind;
  entry->link_page = page;
  // A null target still records the kind and page, with no copy made.
  if (!target) return 1;
  entry->link_target = pdw_strdup_bytes(ctx, target);
  return entry->link_target != NULL;
}

// A negative rotation gets a turn added.
int32_t positive_rotation(int32_t rotation) {
  // For example, -90 becomes 270 and -360 becomes 360; non-negative values, 450 included, pass
  // through unchanged.
  if (rotation < 0) rotation = rotation % 360 + 360;
  return rotation;
}

// Frees what a half-made entry holds and gives it back: memory for a copy
// could not be had (reported). Result 0.
int drop_stamp_entry(PdwContext* ctx, PdwStampEntry* entry) {
  // The error is reported first; the entry is then zeroed so no dangling pointers remain in it.
  pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for a stamp");
  pdw_free(ctx, entry->file_name);
  pdw_free(ctx, entry->text);
  pdw_free(ctx, entry->link_target);
  memset(entry, 0, sizeof *entry);
  return 0;
}

// Fills what every stamp has: its kind, box, offset, rotation and layer;
// no image is open for it yet.
void place_entry(PdwStampEntry* entry, int kind, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t dx, int32_t dy, int32_t rotation, int32_t layer) {
  entry->kind = kind;
  entry->x = x;
  entry->y = y;
  entry->width = width;
  entry->height = height;
  entry->dx = dx;
  entry->dy = dy;
  entry->rotation = positive_rotation(rotation);
  entry->layer = layer;
  // -1 marks that no image has been opened for the stamp yet.
  entry->image = -1;
}

}  // namespace

int pdw_add_text_stamp(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, int32_t color, int32_t flags, int32_t dx, int32_t dy,
                       int32_t rotation, int32_t layer, int32_t decoration, int32_t font_code,
                       const char* font_name, int32_t size, int32_t link_kind,
                       const char* link_target, int32_t link_page) {
  PdwContext* ctx = stamp_context(handle);
  if (!ctx || !text || !*text || width < 0 || height < 0) return 0;
  char name[64];
  // A positive code whose lookup succeeds has its name written by the lookup. A failed lookup, a
  // negative code, or code 0 with no name falls through to Times-Roman.
  if (font_code > 0 && pdw_standard_font_name(name, sizeof name, font_code)) {
  } else if (font_code == 0 && font_name && *font_name) {
    // The name buffer holds 63 characters plus the terminator.
    if (strlen(font_name) >= sizeof name) {
      pdw_signal_error(ctx, PDW_ERR_RANGE, "font name longer than 63 characters: %s", font_name);
      return 0;
    }
    strcpy(name, font_name);
  } else {
    strcpy(name, "Times-Roman");
  }
  // The entry exists before any copy is made, so any failed copy below must go through
  // drop_stamp_entry.
  PdwStampEntry* entry = pdw_add_stamp_entry(ctx);
  if (!entry) return 0;
  entry->text = pdw_strdup_bytes(ctx, text);
  if (!entry->text || !set_stamp_link(ctx, entry, link_kind, link_target, link_page))
    return drop_stamp_entry(ctx, entry);
  place_entry(entry, PDW_STAMP_TEXT, x, y, width, height, dx, dy, rotation, layer);
  // A color of 0 is stored as 0x010101 instead.
  entry->color = color == 0 ? 0x010101 : color;
  entry->flags = flags;
  entry->decoration = decoration;
  entry->font_code = font_code;
  memcpy(entry->font_name, name, sizeof name);
  // A size of zero or less becomes 16.
  entry->size = size > 0 ? size : 16;
  return 1;
}

int pdw_add_image_stamp(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                        const char* file_name, int32_t dx, int32_t dy, int32_t rotation,
                        int32_t layer, int32_t width_percent, int32_t height_percent,
                        int32_t link_kind, const char* link_target, int32_t link_page) {
  PdwContext* ctx = stamp_context(handle);
  if (!ctx || !file_name || !*file_name || width < 0 || height < 0) return 0;
  PdwStampEntry* entry = pdw_add_stamp_entry(ctx);
  if (!entry) return 0;
  entry->file_name = pdw_strdup_bytes(ctx, file_name);
  if (!entry->file_name || !set_stamp_link(ctx, entry, link_kind, link_target, link_page))
    return drop_stamp_entry(ctx, entry);
  place_entry(entry, PDW_STAMP_IMAGE, x, y, width, height, dx, dy, rotation, layer);
  entry->width_percent = width_percent;
  entry->height_percent = height_percent;
  return 1;
}

int pdw_add_line_stamp(int32_t handle, int32_t x, int32_t y, int32_t thickness, int32_t color,
                       int32_t dx, int32_t dy, int32_t rotation, int32_t layer,
                       int32_t width_percent, int32_t height_percent) {
  PdwContext* ctx = stamp_context(handle);
  if (!ctx || thickness < 0) return 0;
  PdwStampEntry* entry = pdw_add_stamp_entry(ctx);
  if (!entry) return 0;
  // For a line, the thickness occupies the width slot and the height is 0.
  place_entry(entry, PDW_STAMP_LINE, x, y, thickness, 0, dx, dy, rotation, layer);
  entry->color = color;
  entry->width_percent = width_percent;
  entry->height_percent = height_percent;
  return 1;
}

int pdw_set_page_selection(int32_t handle, int32_t first, int32_t count) {
  PdwContext* ctx = stamp_context(handle);
  if (!ctx) return 0;
  // Both values are stored without any range check.
  ctx->stamp_table.select_first = first;
  ctx->stamp_table.select_count = count;
  return 1;
}
