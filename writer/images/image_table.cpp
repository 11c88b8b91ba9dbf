// The image table: entries reused first-free, doubled when full; an
// entry's defaults, its release, and the values that the parameters by
// keyword read from it.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Writes the defaults of the fields that an open sets; the others keep
// what the last image left.
void pdw_reset_image_entry(PdwImageEntry* entry) {
  entry->file_name = NULL;
  entry->filter = PDW_FILTER_NONE;
  entry->invert = 0;
  entry->color_key = 0;
  memset(entry->key, 0, sizeof entry->key);
  entry->mask_image = -1;
  entry->predictor = 1;
  entry->x_resolution = 0;
  entry->y_resolution = 0;
  entry->in_use = 0;
  entry->reported = 0;
  // The decode text is only initialised, not freed, so an owner must free it first, as release
  // does.
  pdw_text_init(&entry->decode_text);
  entry->band_count = 1;
  entry->band_rows = 1;
  entry->palette_object = -1;
  entry->pass_through = 0;
  memset(entry->reader_state, 0, sizeof entry->reader_state);
  entry->reader_data = NULL;
}

int pdw_init_image_table(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  // Freeing any earlier table first lets a new document start reuse the context.
  pdw_free_image_table(ctx);
  t->entries =
      (PdwImageEntry*)pdw_alloc_array(ctx, PDW_IMAGE_TABLE_CAPACITY, sizeof(PdwImageEntry));
  if (!t->entries) return 0;
  // Zeroing gives the fields that reset leaves alone, such as width and xobject, a value of 0 in
  // every fresh entry.
  memset(t->entries, 0, PDW_IMAGE_TABLE_CAPACITY * sizeof(PdwImageEntry));
  t->capacity = PDW_IMAGE_TABLE_CAPACITY;
  for (int32_t i = 0; i < t->capacity; i++) pdw_reset_image_entry(&t->entries[i]);
  return 1;
}

int pdw_grow_image_table(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  // Only entries from the old capacity upward are reset, so images already open keep their state
  // across growth.
  int32_t first_new = t->capacity;
  if (!pdw_grow_records(ctx, (void**)&t->entries, &t->capacity, sizeof(PdwImageEntry))) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the image table");
    return 0;
  }
  for (int32_t i = first_new; i < t->capacity; i++) pdw_reset_image_entry(&t->entries[i]);
  return 1;
}

void pdw_release_image_entry(PdwContext* ctx, int32_t index) {
  PdwImageTables* t = &ctx->images;
  // Without a table, or with an index outside it, nothing happens.
  if (!t->entries || index < 0 || index >= t->capacity) return;
  PdwImageEntry* entry = &t->entries[index];
  pdw_text_free(ctx, &entry->decode_text);
  pdw_free(ctx, entry->file_name);
  // Reset clears in use, so pdw_image_in_use refuses this index afterwards.
  pdw_reset_image_entry(entry);
}

void pdw_free_image_table(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  // Each entry is released before the array goes, since entries own their file name and decode
  // text.
  if (t->entries)
    for (int32_t i = 0; i < t->capacity; i++) pdw_release_image_entry(ctx, i);
  pdw_free(ctx, t->entries);
  t->entries = NULL;
  t->capacity = 0;
}

PdwImageEntry* pdw_image_in_use(PdwContext* ctx, int32_t index) {
  PdwImageTables* t = &ctx->images;
  if (!t->entries || index < 0 || index >= t->capacity || !t->entries[index].in_use) return NULL;
  return &t->entries[index];
}

int pdw_reset_images(PdwContext* ctx) {
  // Type codes start at 1, so type 4's reader goes to readers[3].
  for (int32_t type = 1; type <= PDW_IMAGE_TYPES; type++)
    ctx->images.readers[type - 1] = pdw_image_format_of_type(type)->reader;
  ctx->images.mask_next_image = 0;
  // The result is 1 only when both tables were allocated; if the image table fails, the XObject
  // list is not set up.
  return pdw_init_image_table(ctx) && pdw_init_xobject_list(ctx);
}

void pdw_free_images(PdwContext* ctx) {
  pdw_free_image_table(ctx);
  pdw_free_xobject_list(ctx);
}

int pdw_source_free_buffer(PdwContext* ctx, PdwStreamSource* src) {
  pdw_free(ctx, src->buffer);
  src->buffer = NULL;
  // The size is cleared with the buffer, so a second close frees nothing twice.
  src->buffer_size = 0;
  return 1;
}

float pdw_image_value(PdwContext* ctx, int32_t index, int which) {
  if (!pdw_context_valid(ctx)) return 0;
  const PdwImageEntry* entry = pdw_image_in_use(ctx, index);
  if (!entry) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no open image %d", index);
    return 0;
  }
  switch (which) {
    case PDW_IMAGE_VALUE_WIDTH:
      return entry->width;
    case PDW_IMAGE_VALUE_HEIGHT:
      return entry->height;
    case PDW_IMAGE_VALUE_X_RESOLUTION:
      return entry->x_resolution;
    case PDW_IMAGE_VALUE_Y_RESOLUTION:
      return entry->y_resolution;
    // An unknown selector gives 0 without a report, unlike an index that is not in use.
    default:
      return 0;
  }
}

void pdw_set_mask_next_image(PdwContext* ctx, int32_t on) {
  // Any nonzero value is stored as 1; an invalid context is ignored.
  if (pdw_context_valid(ctx)) ctx->images.mask_next_image = on ? 1 : 0;
}

int32_t pdw_mask_next_image(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->images.mask_next_image : 0;
}
