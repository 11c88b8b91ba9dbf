// The outline table, its counts and destinations, and the outline objects.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/object_cipher.h"

namespace {

// Reports memory that cannot be had for a bookmark. Result 0.
int32_t no_memory_for_bookmark(PdwContext* ctx) {
  pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for a bookmark");
  return 0;
}

}  // namespace

// Adds a bookmark under parent (0 is the root, otherwise a 1-based index of an earlier bookmark)
// that points at the last page begun. The result is the new index, or 0 when nothing was added.
int32_t pdw_add_bookmark(PdwContext* ctx, const char* title, int32_t parent, int32_t open) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwOutlineState* outlines = &ctx->outlines;
  if (!title) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "bookmark without title");
    return 0;
  }
  // An empty title is reported but still added.
  if (!*title) pdw_signal_error(ctx, PDW_ERR_RANGE, "bookmark with an empty title");
  pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_add_bookmark");
  if (parent < 0 || parent > outlines->count) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "bookmark parent %d", parent);
    return 0;
  }
  // The destination is the page count at this call, so a bookmark marks the page being written,
  // which must already have a page object number.
  int32_t page = ctx->pages.count;
  if (page < 1 || !ctx->pages.numbers || ctx->pages.numbers[page] <= 0) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "bookmark before any page");
    return 0;
  }

  // On the first bookmark the table is made. Entry 0 is the root, with an object number of its own
  // and no title. The catalog's page mode turns to outlines only when the caller left it unset.
  if (!outlines->entries) {
    PdwOutlineEntry* entries =
        (PdwOutlineEntry*)pdw_alloc_array(ctx, PDW_OUTLINE_CAPACITY, sizeof(PdwOutlineEntry));
    if (!entries) return no_memory_for_bookmark(ctx);
    memset(entries, 0, PDW_OUTLINE_CAPACITY * sizeof(PdwOutlineEntry));
    entries[0].number = pdw_new_object_number(ctx);
    if (!entries[0].number) {
      pdw_free(ctx, entries);
      return 0;
    }
    entries[0].open = 1;
    outlines->entries = entries;
    outlines->capacity = PDW_OUTLINE_CAPACITY;
    outlines->count = 0;
    if (ctx->catalog.page_mode == PDW_PAGE_MODE_NONE)
      ctx->catalog.page_mode = PDW_PAGE_MODE_OUTLINES;
  }
  // Growing while count + 1 reaches capacity keeps the slot at index count + 1 in the table before
  // it is filled below.
  if (outlines->count + 1 >= outlines->capacity) {
    if (outlines->capacity > INT32_MAX / 2) return 0;
    int32_t capacity = outlines->capacity * 2;
    PdwOutlineEntry* entries = (PdwOutlineEntry*)pdw_realloc_array(
        ctx, outlines->entries, (size_t)capacity, sizeof(PdwOutlineEntry));
    if (!entries) return no_memory_for_bookmark(ctx);
    memset(entries + outlines->capacity, 0,
           (size_t)(capacity - outlines->capacity) * sizeof(PdwOutlineEntry));
    outlines->entries = entries;
    outlines->capacity = capacity;
  }

  // The title as given: an 8-bit text up to its NUL, or UTF-16 up to its
  // pair of NULs.
  size_t size = pdw_text_size(title);
  int utf16 = (unsigned char)title[0] == 0xFE && (unsigned char)title[1] == 0xFF;
  // The length drops the terminator: "Ch1" has size 4 and length 3, copied into 5 bytes. The copy
  // always ends in two NULs, whichever kind the title is.
  size_t length = utf16 ? size - 2 : size - 1;
  unsigned char* copy = (unsigned char*)pdw_alloc(ctx, length + 2);
  if (!copy) return no_memory_for_bookmark(ctx);
  memcpy(copy, title, length);
  copy[length] = copy[length + 1] = 0;
  // The object number is taken after the copy; on failure the copy is freed and count is
  // unchanged.
  int32_t number = pdw_new_object_number(ctx);
  if (!number) {
    pdw_free(ctx, copy);
    return 0;
  }

  // Count rises only after every allocation succeeded, so a failed add leaves no half-made entry.
  // A root made on a first call that then failed does stay.
  int32_t index = ++outlines->count;
  PdwOutlineEntry* entries = outlines->entries;
  PdwOutlineEntry* entry = &entries[index];
  memset(entry, 0, sizeof *entry);
  entry->title = copy;
  entry->title_length = length;
  entry->page = page;
  entry->dest_kind = outlines->dest_kind;
  entry->number = number;
  entry->open = open ? 1 : 0;
  entry->parent = parent;

  // The new entry is appended to its parent's list of children. first and last hold table indices,
  // while prev and next hold local object numbers, ready to be written with the base added.
  PdwOutlineEntry* up = &entries[parent];
  if (up->first) {
    entry->prev = entries[up->last].number;
    entries[up->last].next = number;
  } else {
    up->first = index;
  }
  up->last = index;

  // Counts: the parent counts its new child; an open entry passes the
  // count on to its own parent, up to (not including) the root.
  int32_t counted = parent;
  // Example: root, A (open, under root), B (under A). Adding C under B makes B's count 1. If B is
  // open, A's count also rises, and the loop stops at A because A's parent is the root. A closed
  // entry passes nothing further up.
  entries[counted].count++;
  while (counted != 0 && entries[counted].open && entries[counted].parent != 0) {
    counted = entries[counted].parent;
    entries[counted].count++;
  }
  return index;
}

// The kind is copied into each bookmark when it is added, so it applies only to bookmarks added
// afterwards.
int pdw_set_bookmark_dest_kind(PdwContext* ctx, int32_t kind) {
  if (!pdw_context_valid(ctx)) return 0;
  if (kind < PDW_DEST_XYZ || kind > PDW_DEST_FITB) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "destination kind %d", kind);
    return 0;
  }
  ctx->outlines.dest_kind = kind;
  return 1;
}

// y is used only by XYZ destinations, and only from 1 to 99999.
int pdw_set_bookmark_y(PdwContext* ctx, int32_t index, int32_t y) {
  if (!pdw_context_valid(ctx)) return 0;
  if (index < 1 || index > ctx->outlines.count) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "bookmark %d", index);
    return 0;
  }
  ctx->outlines.entries[index].y = y;
  return 1;
}

void pdw_write_outlines_ref(PdwContext* ctx) {
  // Nothing is written while there are no bookmarks, the same condition that pdw_write_outlines
  // checks.
  if (!pdw_context_valid(ctx) || ctx->outlines.count <= 0) return;
  pdw_printf(ctx, "/Outlines %d 0 R ", ctx->outlines.entries[0].number + ctx->existing.base);
}

void pdw_write_outlines(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || ctx->outlines.count <= 0) return;
  const PdwOutlineEntry* entries = ctx->outlines.entries;
  int32_t base = ctx->existing.base;
  const PdwOutlineEntry* root = &entries[0];
  // The root and then every item in index order are begun under their stored numbers, so
  // pdw_begin_object records each offset.
  pdw_begin_object(ctx, root->number);
  pdw_write_string(ctx, " <</Type /Outlines ");
  if (root->count) pdw_printf(ctx, "/Count %d ", root->count);
  pdw_printf(ctx, "/First %d 0 R ", entries[root->first].number + base);
  pdw_printf(ctx, "/Last %d 0 R ", entries[root->last].number + base);
  pdw_write_string(ctx, ">> endobj ");
  for (int32_t i = 1; i <= ctx->outlines.count; i++) pdw_write_outline_items(ctx, i);
}

void pdw_write_outline_items(PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx) || index < 1 || index > ctx->outlines.count) return;
  const PdwOutlineEntry* entries = ctx->outlines.entries;
  const PdwOutlineEntry* entry = &entries[index];
  int32_t base = ctx->existing.base;
  pdw_begin_object(ctx, entry->number);
  pdw_write_string(ctx, " <<");
  pdw_printf(ctx, "/Parent %d 0 R ", entries[entry->parent].number + base);

  int32_t page = 0;
  // A page outside the table leaves 0 as the page reference.
  if (entry->page >= 1 && entry->page <= ctx->pages.count && ctx->pages.numbers)
    page = ctx->pages.numbers[entry->page] + base;
  switch (entry->dest_kind) {
    case PDW_DEST_XYZ:
      // A y outside 1 to 99999 writes a null top, so the reader keeps its vertical position.
      if (entry->y >= 1 && entry->y <= 99999)
        pdw_printf(ctx, "/Dest[%d 0 R /XYZ null %d 0] ", page, entry->y);
      else
        pdw_printf(ctx, "/Dest[%d 0 R /XYZ null null 0] ", page);
      break;
    case PDW_DEST_FIT:
      pdw_printf(ctx, "/Dest[%d 0 R /Fit] ", page);
      break;
    case PDW_DEST_FITH:
      pdw_printf(ctx, "/Dest[%d 0 R /FitH null] ", page);
      break;
    case PDW_DEST_FITV:
      pdw_printf(ctx, "/Dest[%d 0 R /FitV null] ", page);
      break;
    case PDW_DEST_FITB:
      pdw_printf(ctx, "/Dest[%d 0 R /FitB] ", page);
      break;
    default:
      // An unknown kind is reported and no /Dest entry is written.
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "destination kind %d", entry->dest_kind);
      break;
  }

  pdw_write_string(ctx, "/Title ");
  if (pdw_cipher_enabled(ctx)) {
    unsigned char* cipher = NULL;
    size_t cipher_length = 0;
    // The title is encrypted under the item's full object number and generation 0. If that fails,
    // the output fails and /Title is left without a string.
    if (pdw_encrypt_object_string(ctx, entry->number + base, 0, entry->title, entry->title_length,
                                  &cipher, &cipher_length)) {
      pdw_write_literal_string(ctx, cipher, cipher_length);
      pdw_free(ctx, cipher);
    } else {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot encrypt a bookmark title");
    }
  } else {
    pdw_write_literal_string(ctx, entry->title, entry->title_length);
  }
  pdw_write_char(ctx, ' ');

  if (entry->prev) pdw_printf(ctx, "/Prev %d 0 R ", entry->prev + base);
  if (entry->next) pdw_printf(ctx, "/Next %d 0 R ", entry->next + base);
  if (entry->first) {
    pdw_printf(ctx, "/First %d 0 R ", entries[entry->first].number + base);
    pdw_printf(ctx, "/Last %d 0 R ", entries[entry->last].number + base);
  }
  // An open item writes its count as positive and a closed one as negative. The count is zero, and
  // omitted, for an item without children.
  if (entry->count) pdw_printf(ctx, "/Count %d ", entry->open ? entry->count : -entry->count);
  pdw_write_string(ctx, ">> endobj ");
}

// Document start: an outline of an earlier document is gone.
void pdw_clear_outlines(PdwContext* ctx) {
  pdw_free_outlines(ctx);
}

void pdw_free_outlines(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwOutlineState* outlines = &ctx->outlines;
  if (outlines->entries) {
    // The loop starts at 0 and includes the root, whose title stays as the zeroing left it.
    for (int32_t i = 0; i <= outlines->count; i++) pdw_free(ctx, outlines->entries[i].title);
    pdw_free(ctx, outlines->entries);
  }
  outlines->entries = NULL;
  outlines->capacity = 0;
  outlines->count = 0;
  outlines->dest_kind = 0;
}
