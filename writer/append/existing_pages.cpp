// The pages of the existing file: the catalog, then the page tree walked
// depth first without recursion, each node visited once (a /Kids cycle
// ends there). Every leaf is kept as a page, also one without /Contents or
// /Resources, so that page indexes follow the file's page order; the
// resources, boxes and rotation that a page inherits are written into its
// text.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The inheritable entries in force at a node, as value texts (empty: none).
enum { kResources, kMediaBox, kCropBox, kRotate, kInheritedCount };
const char* const kInheritedKeys[kInheritedCount] = {"/Resources", "/MediaBox", "/CropBox",
                                                     "/Rotate"};

struct Inherited {
  PdwText values[kInheritedCount];
};

// A node waiting to be walked, with the index of its parent's inherited
// entries (-1: none).
struct WalkItem {
  int32_t number;
  int32_t inherited;
};

struct PageWalk {
  PdwContext* ctx;
  PdwRawFile* file;
  unsigned char* visited;  // one bit per object number
  WalkItem* stack;
  int32_t stack_count;
  int32_t stack_capacity;
  Inherited* nodes;
  int32_t node_count;
  int32_t node_capacity;
};

}  // namespace

namespace {

// Pushes a node onto the walk's stack (growing it). Result 1, or 0.
int walk_push(PageWalk* walk, int32_t number, int32_t inherited) {
  if (walk->stack_count >= walk->stack_capacity &&
      !pdw_grow_records(walk->ctx, (void**)&walk->stack, &walk->stack_capacity, sizeof(WalkItem)))
    return 0;
  walk->stack[walk->stack_count].number = number;
  walk->stack[walk->stack_count].inherited = inherited;
  walk->stack_count++;
  return 1;
}

// The value text of key in the node's dictionary into out; a reference is
// resolved unless keep_reference. Result 1 when the node has the key.
int node_value(PageWalk* walk, const char* node, const char* key, int keep_reference,
               PdwText* out) {
  pdw_text_clear(out);
  PdwSyntaxEntry entry;
  if (!pdw_dict_get(node, key, &entry)) return 0;
  int32_t number = 0;
  if (!keep_reference && entry.kind == PDW_SYNTAX_REFERENCE &&
      pdw_syntax_reference(entry.value, entry.value_end, &number, NULL, NULL))
    return pdw_read_raw_object_value(walk->file, number, out);
  return pdw_text_append(walk->ctx, out, entry.value, (size_t)(entry.value_end - entry.value));
}

// A new record of inherited entries: the node's own, else its parent's.
// Result its index, or -1.
int32_t walk_inherit(PageWalk* walk, const char* node, int32_t parent) {
  if (walk->node_count >= walk->node_capacity &&
      !pdw_grow_records(walk->ctx, (void**)&walk->nodes, &walk->node_capacity, sizeof(Inherited)))
    return -1;
  int32_t index = walk->node_count++;
  Inherited* record = &walk->nodes[index];
  for (int k = 0; k < kInheritedCount; k++) {
    PdwText* value = &record->values[k];
    pdw_text_init(value);
    if (node_value(walk, node, kInheritedKeys[k], k == kResources, value)) continue;
    pdw_text_clear(value);
    const PdwText* from = parent >= 0 ? &walk->nodes[parent].values[k] : NULL;
    if (from && from->length && !pdw_text_append(walk->ctx, value, from->data, from->length))
      return -1;
  }
  return index;
}

// Pushes the kids of a node (in reverse, so that the first is walked
// first). Result 1, or 0 when memory runs out.
int walk_kids(PageWalk* walk, const char* node, int32_t inherited) {
  PdwText kids;
  pdw_text_init(&kids);
  int ok = 1;
  if (node_value(walk, node, "/Kids", 0, &kids) && kids.data[0] == '[') {
    int32_t first = walk->stack_count;
    const char* p = kids.data + 1;
    const char* end = kids.data + kids.length;
    // Each element up to "]" (where no value stands): the references pushed.
    const char* start = NULL;
    int kind = 0;
    for (const char* next; (next = pdw_syntax_value(p, end, &start, &kind)) != NULL; p = next) {
      int32_t number = 0;
      if (kind == PDW_SYNTAX_REFERENCE && pdw_syntax_reference(start, next, &number, NULL, NULL) &&
          !walk_push(walk, number, inherited)) {
        ok = 0;
        break;
      }
    }
    // The kids were pushed in order: reverse them.
    for (int32_t i = first, j = walk->stack_count - 1; i < j; i++, j--) {
      WalkItem t = walk->stack[i];
      walk->stack[i] = walk->stack[j];
      walk->stack[j] = t;
    }
  }
  pdw_text_free(walk->ctx, &kids);
  return ok;
}

// Appends a page record (growing the table). Result 1, or 0.
int add_existing_page(PdwContext* ctx, PdwText* text, int32_t number, int32_t generation) {
  PdwRawAppend* raw = &ctx->raw;
  if (raw->page_count >= raw->page_capacity &&
      !pdw_grow_records(ctx, (void**)&raw->pages, &raw->page_capacity, sizeof(PdwExistingPage)))
    return 0;
  PdwExistingPage* page = &raw->pages[raw->page_count++];
  page->text = text->data;
  page->length = text->length;
  page->number = number;
  page->generation = generation;
  pdw_text_init(text);  // the page owns the text now
  return 1;
}

// A leaf: the inherited entries that the page lacks are written into its
// text before its dictionary's end, and the page is kept.
int walk_leaf(PageWalk* walk, PdwText* text, int32_t number, int32_t generation,
              int32_t inherited) {
  PdwContext* ctx = walk->ctx;
  size_t open = 0, close = 0;
  if (!pdw_dict_bounds(text->data, &open, &close)) {
    pdw_raw_fault(walk->file, PDW_ERR_FORMAT, "page object %d is no dictionary", number);
    return 0;
  }
  if (inherited >= 0) {
    PdwText entries;
    pdw_text_init(&entries);
    for (int k = 0; k < kInheritedCount; k++) {
      const PdwText* value = &walk->nodes[inherited].values[k];
      if (!value->length || pdw_dict_has(text->data, kInheritedKeys[k])) continue;
      pdw_dict_append_key(ctx, &entries, kInheritedKeys[k], 1);
      pdw_text_append(ctx, &entries, value->data, value->length);
    }
    if (entries.length) pdw_text_append_str(ctx, &entries, " ");
    int ok = !entries.failed && (!entries.length || pdw_dict_insert(ctx, text, PDW_DICT_LAST,
                                                                    entries.data, entries.length));
    pdw_text_free(ctx, &entries);
    if (!ok) return 0;
  }
  return add_existing_page(ctx, text, number, generation);
}

// Walks the tree from its root. Result 1, or 0 with the reason reported.
int walk_page_tree(PageWalk* walk, int32_t root) {
  PdwContext* ctx = walk->ctx;
  if (!walk_push(walk, root, -1)) return 0;
  PdwText text;
  PdwText type;
  pdw_text_init(&text);
  pdw_text_init(&type);
  int ok = 1;
  while (ok && walk->stack_count > 0) {
    WalkItem item = walk->stack[--walk->stack_count];
    int32_t number = item.number;
    if (number <= 0 || number > ctx->existing.base) {
      pdw_raw_fault(walk->file, PDW_ERR_FORMAT, "page-tree node %d lies outside the file", number);
      ok = 0;
      break;
    }
    unsigned char bit = (unsigned char)(1u << (number & 7));
    if (walk->visited[number >> 3] & bit) continue;  // a node met twice is walked once
    walk->visited[number >> 3] |= bit;
    int32_t generation = 0;
    if (!pdw_read_raw_object(walk->file, number, &text, &generation)) {
      pdw_raw_fault(walk->file, PDW_ERR_FORMAT, "page-tree node %d cannot be read", number);
      ok = 0;
      break;
    }
    int is_node =
        pdw_dict_has(text.data, "/Kids") ||
        (node_value(walk, text.data, "/Type", 0, &type) && strcmp(type.data, "/Pages") == 0);
    if (is_node) {
      int32_t inherited = walk_inherit(walk, text.data, item.inherited);
      ok = inherited >= 0 && walk_kids(walk, text.data, inherited);
    } else {
      ok = walk_leaf(walk, &text, number, generation, item.inherited);
    }
  }
  pdw_text_free(ctx, &text);
  pdw_text_free(ctx, &type);
  return ok;
}

}  // namespace

int pdw_collect_existing_pages(PdwContext* ctx, PdwRawFile* file) {
  int32_t catalog = ctx->existing.catalog_number;
  PdwText text;
  pdw_text_init(&text);
  int32_t root = 0, generation = 0;
  if (!pdw_read_raw_object(file, catalog, &text, NULL) ||
      !pdw_set_existing_catalog_text(ctx, text.data, text.length) ||
      !pdw_dict_reference(text.data, "/Pages", &root, &generation)) {
    pdw_text_free(ctx, &text);
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the catalog or its page tree cannot be read");
    return 0;
  }
  pdw_text_free(ctx, &text);
  ctx->raw.pages_root = root;

  PageWalk walk;
  memset(&walk, 0, sizeof walk);
  walk.ctx = ctx;
  walk.file = file;
  walk.visited = (unsigned char*)pdw_alloc(ctx, (size_t)ctx->existing.base / 8 + 1);
  walk.stack_capacity = 64;
  walk.stack = (WalkItem*)pdw_alloc_array(ctx, (size_t)walk.stack_capacity, sizeof(WalkItem));
  walk.node_capacity = 16;
  walk.nodes = (Inherited*)pdw_alloc_array(ctx, (size_t)walk.node_capacity, sizeof(Inherited));
  ctx->raw.page_capacity = 64;
  ctx->raw.pages = (PdwExistingPage*)pdw_alloc_array(ctx, 64, sizeof(PdwExistingPage));
  int ok = walk.visited && walk.stack && walk.nodes && ctx->raw.pages;
  if (ok) {
    memset(walk.visited, 0, (size_t)ctx->existing.base / 8 + 1);
    ok = walk_page_tree(&walk, root);
  }
  for (int32_t i = 0; i < walk.node_count; i++)
    for (int k = 0; k < kInheritedCount; k++) pdw_text_free(ctx, &walk.nodes[i].values[k]);
  pdw_free(ctx, walk.visited);
  pdw_free(ctx, walk.stack);
  pdw_free(ctx, walk.nodes);
  if (ok) pdw_set_existing_page_count(ctx, ctx->raw.page_count);
  // Links to pages of the file name the pages' own objects.
  if (ok && ctx->raw.page_count > 0) {
    int32_t* numbers = (int32_t*)pdw_alloc_array(ctx, (size_t)ctx->raw.page_count, sizeof(int32_t));
    ok = numbers != NULL;
    for (int32_t i = 0; ok && i < ctx->raw.page_count; i++) numbers[i] = ctx->raw.pages[i].number;
    pdw_free(ctx, ctx->pages.existing_numbers);
    ctx->pages.existing_numbers = numbers;
  }
  return ok;
}
