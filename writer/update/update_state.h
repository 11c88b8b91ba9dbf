// The existing file that an incremental update is appended to: its
// cross-reference entries (the old-object table), the objects written again
// in this update (the changed-object list), and what its trailer said.
#ifndef SHEAF_WRITER_UPDATE_UPDATE_STATE_H
#define SHEAF_WRITER_UPDATE_UPDATE_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct PdwContext;

#define PDW_OLD_OBJECT_CAPACITY 10240
#define PDW_CHANGED_LIST_CAPACITY 128

// Group 14: the existing file.
struct PdwExistingFile {
  int64_t* old_offsets;      // by object number, -1 none
  int32_t* old_generations;  // -1 none
  int32_t old_capacity;      // entries 0 .. old_capacity - 1 (one more allocated)
  int32_t base;              // object-number base, added to every number written
  int64_t prev_xref;         // previous cross-reference offset, 0 none
  int32_t catalog_number;    // the existing catalog, 0 none
  char* catalog_text;        // stored catalog object text (owned), NUL-terminated
  size_t catalog_length;
  int32_t info_number;  // the existing information object, 0 none
  int32_t info_generation;
  // File identifier elements of the existing file, byte for byte (owned).
  unsigned char* id_first;
  size_t id_first_length;
  int32_t id_first_literal;  // 1 when the first element was a literal string
  unsigned char* id_second;
  size_t id_second_length;
  char* pages_node_text;  // existing page-tree node text
  int32_t page_count;     // pages in the existing file
};

// Group 27: lists of an appended update.
struct PdwAppendLists {
  int32_t* changed;  // changed object numbers, -1 ends the list
  int32_t changed_capacity;
  int32_t changed_count;
  // One bit per object number (number / 8 bytes on): set for the numbers in
  // the list.
  unsigned char* changed_bits;
  size_t changed_bits_size;
  int64_t existing_size;  // size of the existing file before this update
};

// Starting an update, what the existing file's trailer said and its
// old-object entries: writer/update/bridge.h.

// Marks an object of the existing file as written again in this update.
int pdw_mark_object_changed(PdwContext* ctx, int32_t number);
// Generation recorded for an existing object, 0 when none.
int32_t pdw_old_generation(const PdwContext* ctx, int32_t number);

// The appended update: information object, cross-reference section and
// trailer. Called by pdw_end_document in writing mode 2. Result 1, or 0.
int pdw_write_incremental_update(PdwContext* ctx);
// The old-object table, the changed-object list and the existing file:
// their entry of the concern table (document start and free).
int pdw_reset_update(PdwContext* ctx);
void pdw_free_update(PdwContext* ctx);
// Frees the identifier copies and texts of the existing file.
void pdw_free_existing_file(PdwContext* ctx);

#endif  // SHEAF_WRITER_UPDATE_UPDATE_STATE_H
