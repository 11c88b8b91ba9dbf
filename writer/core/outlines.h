// The outline: the bookmark tree shown beside the pages, written by the
// full document writer after the catalog.
#ifndef SHEAF_WRITER_CORE_OUTLINES_H
#define SHEAF_WRITER_CORE_OUTLINES_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

#define PDW_OUTLINE_CAPACITY 256

// Destination kinds (PDW_DEST_*) and the bookmark and page-transition
// setters are in writer/pdw.h.
#include "writer/pdw.h"

// One bookmark; entry 0 is the root.
struct PdwOutlineEntry {
  int32_t number;        // object number without the base
  int32_t prev;          // object number of the previous sibling, 0 none
  int32_t next;          // object number of the next sibling, 0 none
  int32_t parent;        // index of the parent entry (0 = the root)
  int32_t first;         // index of the first child, 0 none
  int32_t last;          // index of the last child
  unsigned char* title;  // owned, NUL-terminated (two NULs for UTF-16)
  size_t title_length;   // bytes of the title without its terminator
  int32_t count;         // children counted so far
  int32_t open;          // 1 open, 0 closed (the root is open)
  int32_t dest_kind;     // PDW_DEST_*
  int32_t page;          // 1-based index into the page table
  int32_t y;             // destination y, used when 1..99999
};

// Outlines: the bookmarks of the document.
struct PdwOutlineState {
  PdwOutlineEntry* entries;  // null until the first bookmark
  int32_t capacity;
  int32_t count;      // bookmarks (0: no outline)
  int32_t dest_kind;  // kind given to new bookmarks
};

void pdw_write_outlines(PdwContext* ctx);
void pdw_write_outline_items(PdwContext* ctx, int32_t index);
void pdw_write_outlines_ref(PdwContext* ctx);
void pdw_clear_outlines(PdwContext* ctx);
void pdw_free_outlines(PdwContext* ctx);

// Page transitions: the code (PDW_EFFECT_*) is written into each page
// dictionary; the value (a duration) is kept.
void pdw_clear_page_effect(PdwContext* ctx);
struct PdwText;
void pdw_append_page_effect_dict(PdwContext* ctx, PdwText* text);

#endif  // SHEAF_WRITER_CORE_OUTLINES_H
