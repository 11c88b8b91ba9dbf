// Source documents of copied objects: one entry per registered source file,
// each with the map from the source's object numbers to the numbers that
// the objects carry in the document being written.
#ifndef SHEAF_WRITER_UPDATE_SOURCE_DOCUMENTS_H
#define SHEAF_WRITER_UPDATE_SOURCE_DOCUMENTS_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

#define PDW_SOURCE_TABLE_CAPACITY 2048
#define PDW_SOURCE_MAP_CAPACITY 10240
#define PDW_COPY_OPTION_COUNT 7
#define PDW_SOURCE_MAP_LIMIT 8388607

struct PdwSourceDocument {
  char* file_name;      // owned copy
  int32_t* number_map;  // source number -> local output number, -1 unmapped
  int32_t map_capacity;
  int32_t map_filled;  // entries set to -1 so far
};

struct PdwSourceTable {
  PdwSourceDocument* entries;  // index 1..count (0 unused)
  int32_t count;
  int32_t capacity;
  int32_t current;     // entry whose map is in use
  int32_t registered;  // 1: the document layer registered the source itself
  int32_t copy_options[PDW_COPY_OPTION_COUNT + 1];  // index 1..7, 0 or 1
};

// Allocates an empty table (document start); 1, or 0 when out of memory.
int pdw_init_source_table(PdwContext* ctx);
// Frees every entry with its name and map, then the table.
void pdw_free_source_table(PdwContext* ctx);
// The table and the stored catalog text at document start and end (entry
// of the concern table).
int pdw_reset_sources(PdwContext* ctx);
void pdw_free_sources(PdwContext* ctx);
// Selects the entry whose map pdw_map_source_object uses; 0 when out of range.
int pdw_select_source(PdwContext* ctx, int32_t index);
// pdw_register_source and pdw_map_source_object: writer/pdw_bridge.h.

#endif  // SHEAF_WRITER_UPDATE_SOURCE_DOCUMENTS_H
