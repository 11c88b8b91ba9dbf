// The stamp table: entries queued through the handle interface, freed with
// the document.
#include <string.h>

#include "writer/core/context.h"

namespace {

// Marks count entries free: zeroed, with no image (image 0 is an image).
void free_stamp_entries(PdwStampEntry* entries, int32_t count) {
  // Zeroing makes every entry's kind PDW_STAMP_FREE and every pointer null.
  memset(entries, 0, (size_t)count * sizeof *entries);
  for (int32_t i = 0; i < count; i++) entries[i].image = -1;
}

// Frees the texts an entry owns and marks it free.
void clear_stamp_entry(PdwContext* ctx, PdwStampEntry* entry) {
  // The entry owns these three texts.
  pdw_free(ctx, entry->file_name);
  pdw_free(ctx, entry->text);
  pdw_free(ctx, entry->link_target);
  free_stamp_entries(entry, 1);
}

}  // namespace

void pdw_free_stamp_table(PdwContext* ctx) {
  PdwStampTable* table = &ctx->stamp_table;
  // A table whose entries were never allocated is skipped.
  for (int32_t i = 0; i < table->capacity && table->entries; i++)
    clear_stamp_entry(ctx, &table->entries[i]);
  pdw_free(ctx, table->entries);
  // Leaves capacity 0 and the page selection at (0, 0), every page.
  memset(table, 0, sizeof *table);
}

int pdw_reset_stamp_table(PdwContext* ctx) {
  // Any earlier table is freed first, so a second reset leaks nothing.
  pdw_free_stamp_table(ctx);
  PdwStampTable* table = &ctx->stamp_table;
  table->entries =
      (PdwStampEntry*)pdw_alloc_array(ctx, PDW_STAMP_TABLE_FIRST, sizeof(PdwStampEntry));
  if (!table->entries) return 0;
  free_stamp_entries(table->entries, PDW_STAMP_TABLE_FIRST);
  table->capacity = PDW_STAMP_TABLE_FIRST;
  return 1;
}

PdwStampEntry* pdw_add_stamp_entry(PdwContext* ctx) {
  PdwStampTable* table = &ctx->stamp_table;
  // A freed slot is reused before the table grows.
  for (int32_t i = 0; i < table->capacity; i++)
    if (table->entries[i].kind == PDW_STAMP_FREE) return &table->entries[i];
  // A table never reset (capacity 0) gets null without an error. The upper bound keeps the
  // doubling within 32 bits.
  if (table->capacity <= 0 || table->capacity > INT32_MAX / 2) return NULL;
  int32_t capacity = table->capacity * 2;
  PdwStampEntry* grown = (PdwStampEntry*)pdw_realloc_array(ctx, table->entries, (size_t)capacity,
                                                           sizeof(PdwStampEntry));
  if (!grown) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for a stamp");
    return NULL;
  }
  // Only the new half is marked free. For 16 growing to 32, entries 16 to 31 are marked, and entry
  // 16 is returned.
  free_stamp_entries(grown + table->capacity, capacity - table->capacity);
  PdwStampEntry* entry = &grown[table->capacity];
  // Assigned only after growing succeeds, so on failure the table keeps its old entries.
  table->entries = grown;
  table->capacity = capacity;
  return entry;
}
