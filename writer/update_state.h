// State of an existing file that an update is appended to.
#ifndef PDW_UPDATE_STATE_H
#define PDW_UPDATE_STATE_H

#include <stdint.h>

#define PDW_OLD_OBJECT_CAPACITY 10240
#define PDW_CHANGED_LIST_CAPACITY 128

// Group 14: the existing file.
struct PdwExistingFile {
  int64_t* old_offsets;       // by object number, -1 none
  int32_t* old_generations;   // -1 none
  int32_t old_capacity;
  int32_t base;               // object-number base, added to every number written
  int64_t prev_xref;          // previous cross-reference offset
  int32_t catalog_number;
  char* catalog_text;
  int32_t info_number;
  char id_first[65];          // first file-identifier element
  int32_t id_first_literal;   // 1 when the first element was a literal string
  char id_second[65];
  char* pages_node_text;      // existing page-tree node text
  int32_t page_count;         // pages in the existing file
};

// Group 27: lists of an appended update.
struct PdwAppendLists {
  int32_t* changed;          // changed object numbers, -1 ends the list
  int32_t changed_capacity;
  int64_t existing_size;     // size of the existing file before this update
};

#endif
