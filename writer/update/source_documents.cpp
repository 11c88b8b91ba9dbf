// Source-document table and per-source number maps of copied objects.
#include "writer/update/source_documents.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/core/objects.h"

namespace {

// Every table access goes through this helper, so the whole file shares the single table held in
// the context's document layer.
PdwSourceTable* source_table(PdwContext* ctx) {
  return &ctx->doc_layer.sources;
}

// Zeroing the slot leaves the name and map pointers null and the map capacity 0, so a later
// registration into the same index starts from empty fields.
void free_entry(PdwContext* ctx, PdwSourceDocument* entry) {
  pdw_free(ctx, entry->file_name);
  pdw_free(ctx, entry->number_map);
  memset(entry, 0, sizeof *entry);
}

}  // namespace

int pdw_init_source_table(PdwContext* ctx) {
  if (!ctx) return 0;
  PdwSourceTable* table = source_table(ctx);
  // Any earlier table is freed first, so calling this twice does not keep two tables; the free
  // also resets count, current, registered and the copy options.
  pdw_free_source_table(ctx);
  table->entries = (PdwSourceDocument*)pdw_alloc_array(ctx, PDW_SOURCE_TABLE_CAPACITY,
                                                       sizeof(PdwSourceDocument));
  if (!table->entries) return 0;
  // Entries are used from index 1 and slot 0 stays unused, so a zeroed index 0 never holds a
  // source.
  memset(table->entries, 0, PDW_SOURCE_TABLE_CAPACITY * sizeof(PdwSourceDocument));
  table->capacity = PDW_SOURCE_TABLE_CAPACITY;
  return 1;
}

void pdw_free_source_table(PdwContext* ctx) {
  if (!ctx) return;
  PdwSourceTable* table = source_table(ctx);
  if (table->entries) {
    // Only slots 1..count hold allocations; the capacity bound keeps the loop inside the array.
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

namespace {

// Makes room for an entry at index count + 1 (doubling the table when the
// next entry would reach its capacity).
int grow_table(PdwContext* ctx, PdwSourceTable* table) {
  if (!table->entries && !pdw_init_source_table(ctx)) return 0;
  // The next entry goes at count + 1, and one slot is kept spare: with capacity 2048 and count
  // 2046 the entry fits at 2047, but with count 2047 the table doubles to 4096 first.
  if (table->count + 1 < table->capacity) return 1;
  // Doubling past INT32_MAX would overflow the int32 capacity, so growth is refused instead.
  if (table->capacity > INT32_MAX / 2) return 0;
  int32_t capacity = table->capacity * 2;
  PdwSourceDocument* grown = (PdwSourceDocument*)pdw_realloc_array(
      ctx, table->entries, (size_t)capacity, sizeof(PdwSourceDocument));
  if (!grown) return 0;
  // Only the new half is zeroed; the old entries keep their names and maps across the
  // reallocation.
  memset(grown + table->capacity, 0, (size_t)(capacity - table->capacity) * sizeof *grown);
  table->entries = grown;
  table->capacity = capacity;
  return 1;
}

}  // namespace

int32_t pdw_register_source(PdwContext* ctx, const char* name, int force_new) {
  if (!ctx) return 0;
  if (!name) name = "";
  PdwSourceTable* table = source_table(ctx);
  // Only force_new equal to 1 skips the search; any other value reuses an entry with the same
  // name, the first one found, so entries added under force_new are reached only by their index.
  if (force_new != 1 && table->entries) {
    for (int32_t i = 1; i <= table->count; ++i) {
      const char* known = table->entries[i].file_name;
      if (known && strcmp(known, name) == 0) return i;
    }
  }
  // Objects copied without their source would be numbered anew, or lost:
  // memory that cannot be had fails the output.
  if (!grow_table(ctx, table)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for a source document");
    return 0;
  }
  PdwSourceDocument* entry = &table->entries[table->count + 1];
  size_t length = strlen(name);
  entry->file_name = (char*)pdw_alloc(ctx, length + 1);
  // Each new source starts with 10240 map slots, all set to -1 below.
  entry->number_map = (int32_t*)pdw_alloc_array(ctx, PDW_SOURCE_MAP_CAPACITY, sizeof(int32_t));
  if (!entry->file_name || !entry->number_map) {
    free_entry(ctx, entry);
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for a source document");
    return 0;
  }
  memcpy(entry->file_name, name, length + 1);
  for (int32_t i = 0; i < PDW_SOURCE_MAP_CAPACITY; ++i) entry->number_map[i] = -1;
  entry->map_capacity = PDW_SOURCE_MAP_CAPACITY;
  entry->map_filled = PDW_SOURCE_MAP_CAPACITY;
  // The count grows only after both allocations succeed, so a failed registration leaves the table
  // as it was.
  table->count += 1;
  return table->count;
}

int pdw_select_source(PdwContext* ctx, int32_t index) {
  if (!ctx) return 0;
  PdwSourceTable* table = source_table(ctx);
  // Indexes run 1..count; 0 and anything past the last entry are refused and the current entry is
  // kept.
  if (index < 1 || index > table->count) return 0;
  table->current = index;
  return 1;
}

int32_t pdw_map_source_object(PdwContext* ctx, int32_t number, int* was_mapped) {
  // was_mapped is cleared first, so every early return reports an unmapped object.
  if (was_mapped) *was_mapped = 0;
  if (!ctx || number < 0) return 0;
  PdwSourceTable* table = source_table(ctx);
  if (table->current < 1 || table->current > table->count) return 0;
  // Numbers above the limit are never stored: each call gives such a number a new object, so the
  // same large source number can map to different objects.
  if (number > PDW_SOURCE_MAP_LIMIT) return pdw_new_object_number(ctx);
  PdwSourceDocument* entry = &table->entries[table->current];
  if (number >= entry->map_capacity) {
    // Grow to capacity x (number / capacity + 1) entries.
    int64_t wanted = (int64_t)entry->map_capacity * ((int64_t)number / entry->map_capacity + 1);
    if (wanted > INT32_MAX) return 0;
    int32_t* grown =
        (int32_t*)pdw_realloc_array(ctx, entry->number_map, (size_t)wanted, sizeof(int32_t));
    if (!grown) {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE,
                      "no memory for the object numbers of a source document");
      return 0;
    }
    for (int64_t i = entry->map_capacity; i < wanted; ++i) grown[i] = -1;
    entry->number_map = grown;
    entry->map_capacity = (int32_t)wanted;
    entry->map_filled = (int32_t)wanted;
  }
  int32_t mapped = entry->number_map[number];
  // Only positive values count as mapped; -1 marks an unused slot, and 0 is treated the same way.
  if (mapped > 0) {
    if (was_mapped) *was_mapped = 1;
    return mapped;
  }
  int32_t fresh = pdw_new_object_number(ctx);
  // A failed new number is not stored, so the slot stays -1 and a later call tries again.
  if (fresh <= 0) return 0;
  entry->number_map[number] = fresh;
  return fresh;
}

// Document start: an empty source table, no stored catalog text. Result 1,
// or 0 when memory runs out.
int pdw_reset_sources(PdwContext* ctx) {
  pdw_free_sources(ctx);
  return pdw_init_source_table(ctx);
}

// Frees the source table and the stored catalog text.
void pdw_free_sources(PdwContext* ctx) {
  pdw_free(ctx, ctx->doc_layer.catalog_text);
  ctx->doc_layer.catalog_text = NULL;
  ctx->doc_layer.catalog_length = 0;
  pdw_free_source_table(ctx);
}

int32_t pdw_use_source(PdwContext* ctx, const char* name, int force_new) {
  if (!ctx) return 0;
  int32_t index = pdw_register_source(ctx, name, force_new);
  // On a failed registration index is 0, which leaves no source selected, so pdw_map_source_object
  // returns 0 until another source is used.
  source_table(ctx)->current = index;
  return index;
}

void pdw_fix_copy_source(PdwContext* ctx, const char* name) {
  if (!ctx) return;
  pdw_use_source(ctx, name, 1);
  // Setting registered makes later pdw_use_default_source calls do nothing, so this source stays
  // current.
  source_table(ctx)->registered = 1;
}

void pdw_use_default_source(PdwContext* ctx, const char* name) {
  if (!ctx || source_table(ctx)->registered == 1) return;
  pdw_use_source(ctx, name, 0);
}

int pdw_source_selected(const PdwContext* ctx) {
  if (!ctx) return 0;
  const PdwSourceTable* table = &ctx->doc_layer.sources;
  return table->current >= 1 && table->current <= table->count;
}

void pdw_set_copy_option(PdwContext* ctx, int index, int on) {
  if (!ctx || index < 1 || index > PDW_COPY_OPTION_COUNT) return;
  // Slot 0 is unused; any nonzero on is stored as 1.
  source_table(ctx)->copy_options[index] = on ? 1 : 0;
}

int pdw_copy_option(const PdwContext* ctx, int index) {
  if (!ctx || index < 1 || index > PDW_COPY_OPTION_COUNT) return 0;
  return ctx->doc_layer.sources.copy_options[index] != 0;
}

int pdw_set_catalog_text(PdwContext* ctx, const char* text, size_t length) {
  if (!ctx) return 0;
  // One extra byte holds the terminating NUL; text must hold length bytes.
  char* copy = (char*)pdw_alloc(ctx, length + 1);
  if (!copy) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for the catalog");
    return 0;
  }
  memcpy(copy, text, length);
  copy[length] = 0;
  // The old text is freed only after the copy succeeds, so a failed call keeps the previous text.
  pdw_free(ctx, ctx->doc_layer.catalog_text);
  ctx->doc_layer.catalog_text = copy;
  ctx->doc_layer.catalog_length = length;
  return 1;
}

// Readers take both a free entry and a null object as null, but some
// rebuild the whole cross-reference table when a reference leads to a free
// entry: every number a reference carries gets an object.
void pdw_write_unreached_objects(PdwContext* ctx) {
  if (!ctx || !ctx->objects.offsets) return;
  int32_t base = ctx->existing.base;
  // The stored catalog text is written under its own number at the end.
  int32_t catalog = 0;
  if (ctx->doc_layer.catalog_text)
    catalog = (int32_t)strtol(ctx->doc_layer.catalog_text, NULL, 10) - base;
  const PdwSourceTable* sources = &ctx->doc_layer.sources;
  for (int32_t i = 1; i <= sources->count; ++i) {
    const PdwSourceDocument* entry = &sources->entries[i];
    for (int32_t n = 0; n < entry->map_capacity; ++n) {
      int32_t local = entry->number_map[n];
      // Unmapped slots, the catalog and objects already written are skipped, so each number gets
      // at most one null object.
      if (local <= 0 || local == catalog || pdw_object_written(ctx, local)) continue;
      if (local > ctx->objects.count) continue;
      char text[64];
      int k = snprintf(text, sizeof text, "%ld %ld obj null endobj ", (long)(local + base),
                       (long)ctx->objects.generations[local]);
      // The offset is recorded before the bytes go out, so it points at the start of the null
      // object.
      pdw_mark_object_offset(ctx, local);
      pdw_write_bytes(ctx, text, (size_t)k);
    }
  }
  pdw_output_flush(ctx);
}
