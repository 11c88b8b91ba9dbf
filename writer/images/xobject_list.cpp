// The XObject list: one entry per XObject of the document, named
// "/I<tag><index>" in the resources of every page that draws it; the list
// only grows within a document.
#include <string.h>

#include "writer/core/context.h"

// Resets the count on every call but allocates PDW_XOBJECT_LIST_CAPACITY entries only when no
// array exists, so a repeat call reuses the existing array at whatever capacity it has grown to;
// returns 0 if allocation fails, otherwise 1.
int pdw_init_xobject_list(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  t->xobject_count = 0;
  if (!t->xobjects) {
    t->xobjects =
        (PdwXObjectEntry*)pdw_alloc_array(ctx, PDW_XOBJECT_LIST_CAPACITY, sizeof(PdwXObjectEntry));
    if (!t->xobjects) return 0;
    t->xobject_capacity = PDW_XOBJECT_LIST_CAPACITY;
  }
  // Zeroes the whole capacity, not just the used entries, so a reused array starts with every flag
  // clear.
  memset(t->xobjects, 0, (size_t)t->xobject_capacity * sizeof(PdwXObjectEntry));
  return 1;
}

// Nulling the pointer and zeroing both counters makes pdw_add_xobject return -1 afterwards and
// lets a later init allocate afresh.
void pdw_free_xobject_list(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  pdw_free(ctx, t->xobjects);
  t->xobjects = NULL;
  t->xobject_capacity = 0;
  t->xobject_count = 0;
}

int32_t pdw_add_xobject(PdwContext* ctx, int32_t kind, int32_t number) {
  PdwImageTables* t = &ctx->images;
  if (!t->xobjects) return -1;
  if (t->xobject_count >= t->xobject_capacity &&
      !pdw_grow_records(ctx, (void**)&t->xobjects, &t->xobject_capacity, sizeof(PdwXObjectEntry))) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the XObject list");
    return -1;
  }
  // A number of 0 asks pdw_begin_object for a new object; a non-positive result returns -1 before
  // the entry is filled or counted.
  if (number == 0) number = pdw_begin_object(ctx, 0);
  if (number <= 0) return -1;
  PdwXObjectEntry* entry = &t->xobjects[t->xobject_count];
  entry->number = (uint32_t)number;
  entry->flags = PDW_XOBJECT_USED;
  entry->kind = kind;
  // Returns the index before incrementing, so the first entry is 0 and the second 1; this index
  // becomes the <index> of its resource name.
  return t->xobject_count++;
}

namespace {

// Appends "/I<tag><i> <n> 0 R " for every XObject drawn on the page whose
// name skip does not hold.
int32_t append_drawn_xobjects(PdwContext* ctx, PdwText* text, const char* skip) {
  const PdwImageTables* t = &ctx->images;
  int32_t appended = 0;
  for (int32_t i = 0; i < t->xobject_count && t->xobjects; i++) {
    if (!(t->xobjects[i].flags & PDW_XOBJECT_DRAWN)) continue;
    char name[32];
    // The name joins the document's resource tag and the index: tag "x" and i = 3 give "/Ix3".
    pdw_format(ctx, name, sizeof name, "/I%s%d", ctx->doc_layer.resource_tag, i);
    if (skip && pdw_has_name(skip, name)) continue;
    // Shifts the stored number by ctx->existing.base: number 5 with base 100 is written as 105.
    int32_t number = (int32_t)t->xobjects[i].number + ctx->existing.base;
    // A failed write returns -1 and drops the count gathered so far.
    if (!pdw_text_printf(ctx, text, "%s %d 0 R ", name, number)) return -1;
    appended++;
  }
  return appended;
}

// Clears only the drawn flag, leaving PDW_XOBJECT_USED and the other bits of each entry as they
// were.
void clear_drawn_xobjects(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  for (int32_t i = 0; i < t->xobject_count && t->xobjects; i++)
    t->xobjects[i].flags &= ~PDW_XOBJECT_DRAWN;
}

}  // namespace

// Binds the "/XObject" key to the two callbacks above; the three functions below pass it to the
// shared resource-entry writers.
static const PdwResourceEntries kXObjectEntries = {"/XObject", append_drawn_xobjects,
                                                   clear_drawn_xobjects};

void pdw_write_xobject_resources(PdwContext* ctx) {
  pdw_write_resource_entries(ctx, &kXObjectEntries);
}

int pdw_merge_xobject_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_resource_entries(ctx, &kXObjectEntries, resources);
}

int pdw_insert_xobject_entries(PdwContext* ctx, PdwText* dict) {
  return pdw_merge_resource_dict_entries(ctx, &kXObjectEntries, dict);
}
