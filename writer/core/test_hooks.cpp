// Entries for the tests (see test_hooks.h).
#include "writer/core/test_hooks.h"

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Replaces the reader of one image type code.
int pdw_set_image_reader(PdwContext* ctx, int32_t type, PdwImageReader reader) {
  if (!pdw_context_valid(ctx) || type < 1 || type > PDW_IMAGE_TYPES) return 0;
  ctx->images.readers[type - 1] = reader;
  return 1;
}

// Appends a pattern entry under a new object number, growing the table.
int32_t pdw_add_pattern_entry(PdwContext* ctx, int32_t kind) {
  if (!pdw_context_valid(ctx)) return -1;
  PdwColorTables* t = &ctx->colors;
  if (t->pattern_count >= t->pattern_capacity) {
    int32_t old = t->pattern_capacity;
    if (!pdw_grow_records(ctx, (void**)&t->patterns, &t->pattern_capacity, sizeof(PdwPatternEntry)))
      return -1;
    for (int32_t i = old; i < t->pattern_capacity; i++) t->patterns[i].number = -1;
  }
  int32_t index = t->pattern_count;
  t->patterns[index].number = pdw_new_object_number(ctx);
  t->patterns[index].kind = kind;
  t->patterns[index].used = 0;
  t->pattern_count++;
  return index;
}

// Sets the used-on-page flag of a pattern entry.
void pdw_set_pattern_used(PdwContext* ctx, int32_t index, int32_t used) {
  if (!pdw_context_valid(ctx) || index < 0 || index >= ctx->colors.pattern_count) return;
  ctx->colors.patterns[index].used = used;
}

// Sets the used-on-page flag of a font entry.
void pdw_set_font_used(PdwContext* ctx, int32_t index, int32_t used) {
  PdwFontEntry* entry = pdw_context_valid(ctx) ? pdw_font_at(ctx, index) : NULL;
  if (entry) entry->used = (uint32_t)used;
}

// Sets a font entry's type and character collection.
void pdw_set_font_kind(PdwContext* ctx, int32_t index, int32_t type, int32_t collection) {
  PdwFontEntry* entry = pdw_context_valid(ctx) ? pdw_font_at(ctx, index) : NULL;
  if (!entry) return;
  entry->type = type;
  entry->collection = collection;
}

// Sets one advance width of a font entry.
void pdw_set_font_width(PdwContext* ctx, int32_t index, int32_t code, int32_t width) {
  PdwFontEntry* entry = pdw_context_valid(ctx) ? pdw_font_at(ctx, index) : NULL;
  if (entry && code >= 0 && code < 256) entry->widths[code] = width;
}

// Copies an encryption block into the context.
void pdw_set_encryption_state(PdwContext* ctx, const PdwEncryptionState* state) {
  if (pdw_context_valid(ctx) && state) ctx->encryption = *state;
}

// Installs the seams of the held file.
void pdw_set_held_file_seams(PdwContext* ctx, void (*before_write)(PdwContext* ctx),
                             int (*sync_file)(int fd), int (*close_stream)(FILE* stream)) {
  if (!pdw_context_valid(ctx)) return;
  ctx->raw.before_write = before_write;
  ctx->raw.sync_file = sync_file;
  ctx->raw.close_stream = close_stream;
}

// Installs the seams of another program's writes around the update's.
void pdw_set_held_file_race_seams(PdwContext* ctx, void (*after_write)(PdwContext* ctx),
                                  void (*before_cut)(PdwContext* ctx)) {
  if (!pdw_context_valid(ctx)) return;
  ctx->raw.after_write = after_write;
  ctx->raw.before_cut = before_cut;
}

// Installs the seams of a new document's file.
void pdw_set_made_file_seams(PdwContext* ctx, void (*before_lock)(PdwContext* ctx),
                             void (*before_remove)(PdwContext* ctx)) {
  if (!pdw_context_valid(ctx)) return;
  ctx->raw.before_lock = before_lock;
  ctx->raw.before_remove = before_remove;
}

// Installs the seam in flock's place.
void pdw_set_file_lock_seam(PdwContext* ctx, int (*lock_file)(int fd, int operation)) {
  if (pdw_context_valid(ctx)) ctx->raw.lock_file = lock_file;
}

// Installs the seam of the end's look at the name.
void pdw_set_name_look_seam(PdwContext* ctx, void (*before_look)(PdwContext* ctx)) {
  if (pdw_context_valid(ctx)) ctx->raw.before_name_look = before_look;
}
