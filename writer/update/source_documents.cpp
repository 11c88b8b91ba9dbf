// Source-document table and per-source number maps of copied objects.
#include "writer/update/source_documents.h"

#include <string.h>

#include "writer/core/context.h"
#include "writer/core/objects.h"

static PdwSourceTable* source_table(PdwContext* ctx) {
  return &ctx->doc_layer.sources;
}

static void free_entry(PdwContext* ctx, PdwSourceDocument* entry) {
  pdw_free(ctx, entry->file_name);
  pdw_free(ctx, entry->number_map);
  memset(entry, 0, sizeof *entry);
}

int pdw_init_source_table(PdwContext* ctx) {
  if (!ctx) return 0;
  PdwSourceTable* table = source_table(ctx);
  pdw_free_source_table(ctx);
  table->entries = (PdwSourceDocument*)pdw_alloc_array(ctx, PDW_SOURCE_TABLE_CAPACITY,
                                                       sizeof(PdwSourceDocument));
  if (!table->entries) return 0;
  memset(table->entries, 0, PDW_SOURCE_TABLE_CAPACITY * sizeof(PdwSourceDocument));
  table->capacity = PDW_SOURCE_TABLE_CAPACITY;
  return 1;
}

void pdw_free_source_table(PdwContext* ctx) {
  if (!ctx) return;
  PdwSourceTable* table = source_table(ctx);
  if (table->entries) {
    for (int32_t i = 1; i <= table->count && i < table->capacity; ++i)
      free_entry(ctx, &table->entries[i]);
    pdw_free(ctx, table->entries);
  }
  table->entries = NULL;
  table->count = 0;
  table->capacity = 0;
  table->current = 0;
  table->registered = 0;
  memset(table->copy_options, 0, sizeof table->copy_options);
}

// Makes room for an entry at index count + 1 (doubling the table when the
// next entry would reach its capacity).
static int grow_table(PdwContext* ctx, PdwSourceTable* table) {
  if (!table->entries && !pdw_init_source_table(ctx)) return 0;
  if (table->count + 1 < table->capacity) return 1;
  if (table->capacity > INT32_MAX / 2) return 0;
  int32_t capacity = table->capacity * 2;
  PdwSourceDocument* grown = (PdwSourceDocument*)pdw_realloc_array(
      ctx, table->entries, (size_t)capacity, sizeof(PdwSourceDocument));
  if (!grown) return 0;
  memset(grown + table->capacity, 0, (size_t)(capacity - table->capacity) * sizeof *grown);
  table->entries = grown;
  table->capacity = capacity;
  return 1;
}

int32_t pdw_register_source(PdwContext* ctx, const char* name, int force_new) {
  if (!ctx) return 0;
  if (!name) name = "";
  PdwSourceTable* table = source_table(ctx);
  if (force_new != 1 && table->entries) {
    for (int32_t i = 1; i <= table->count; ++i) {
      const char* known = table->entries[i].file_name;
      if (known && strcmp(known, name) == 0) return i;
    }
  }
  if (!grow_table(ctx, table)) return 0;
  PdwSourceDocument* entry = &table->entries[table->count + 1];
  size_t length = strlen(name);
  entry->file_name = (char*)pdw_alloc(ctx, length + 1);
  entry->number_map = (int32_t*)pdw_alloc_array(ctx, PDW_SOURCE_MAP_CAPACITY, sizeof(int32_t));
  if (!entry->file_name || !entry->number_map) {
    free_entry(ctx, entry);
    return 0;
  }
  memcpy(entry->file_name, name, length + 1);
  for (int32_t i = 0; i < PDW_SOURCE_MAP_CAPACITY; ++i) entry->number_map[i] = -1;
  entry->map_capacity = PDW_SOURCE_MAP_CAPACITY;
  entry->map_filled = PDW_SOURCE_MAP_CAPACITY;
  table->count += 1;
  return table->count;
}

int pdw_select_source(PdwContext* ctx, int32_t index) {
  if (!ctx) return 0;
  PdwSourceTable* table = source_table(ctx);
  if (index < 1 || index > table->count) return 0;
  table->current = index;
  return 1;
}

int32_t pdw_map_source_object(PdwContext* ctx, int32_t number, int* was_mapped) {
  if (was_mapped) *was_mapped = 0;
  if (!ctx || number < 0) return 0;
  PdwSourceTable* table = source_table(ctx);
  if (table->current < 1 || table->current > table->count) return 0;
  if (number > PDW_SOURCE_MAP_LIMIT) return pdw_new_object_number(ctx);
  PdwSourceDocument* entry = &table->entries[table->current];
  if (number >= entry->map_capacity) {
    // Grow to capacity x (number / capacity + 1) entries.
    int64_t wanted = (int64_t)entry->map_capacity * ((int64_t)number / entry->map_capacity + 1);
    if (wanted > INT32_MAX) return 0;
    int32_t* grown =
        (int32_t*)pdw_realloc_array(ctx, entry->number_map, (size_t)wanted, sizeof(int32_t));
    if (!grown) return 0;
    for (int64_t i = entry->map_capacity; i < wanted; ++i) grown[i] = -1;
    entry->number_map = grown;
    entry->map_capacity = (int32_t)wanted;
    entry->map_filled = (int32_t)wanted;
  }
  int32_t mapped = entry->number_map[number];
  if (mapped > 0) {
    if (was_mapped) *was_mapped = 1;
    return mapped;
  }
  int32_t fresh = pdw_new_object_number(ctx);
  if (fresh <= 0) return 0;
  entry->number_map[number] = fresh;
  return fresh;
}
