// Indirect objects: numbering, object headers, the kept-object list, and
// the page table's leaf nodes (ten pages a leaf).
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Doubles an i32 array, filling the new half with fill. Result 1 or 0.
int grow_i32(PdwContext* ctx, int32_t** array, int32_t capacity, int32_t fill) {
  if (capacity > INT32_MAX / 2) return 0;
  int32_t* grown = (int32_t*)pdw_realloc_array(ctx, *array, (size_t)capacity * 2, sizeof(int32_t));
  if (!grown) return 0;
  for (int32_t i = capacity; i < capacity * 2; i++) grown[i] = fill;
  *array = grown;
  return 1;
}

}  // namespace

int pdw_grow_i32_array(PdwContext* ctx, int32_t** array, int32_t capacity, int32_t fill) {
  return grow_i32(ctx, array, capacity, fill);
}

int pdw_grow_records(PdwContext* ctx, void** array, int32_t* capacity, size_t size) {
  if (!*array || *capacity <= 0 || *capacity > INT32_MAX / 2) return 0;
  size_t old = (size_t)*capacity;
  char* grown = (char*)pdw_realloc_array(ctx, *array, old * 2, size);
  if (!grown) return 0;
  memset(grown + old * size, 0, old * size);
  *array = grown;
  *capacity *= 2;
  return 1;
}

// Next local object number (its offset -1 until written, generation 0), or
// 0 when the table cannot grow.
int32_t pdw_new_object_number(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || !ctx->objects.offsets) return 0;
  PdwObjectTable* t = &ctx->objects;
  if (t->count + 1 >= t->capacity) {
    if (t->capacity > INT32_MAX / 2) {
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "object table full");
      return 0;
    }
    // Without numbers no further object can be written, and a number that
    // was to be referred to is missing: the output fails.
    size_t grown = (size_t)t->capacity * 2;
    int64_t* offsets = (int64_t*)pdw_realloc_array(ctx, t->offsets, grown, sizeof(int64_t));
    if (!offsets) {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot grow the object table");
      return 0;
    }
    t->offsets = offsets;
    int32_t* generations = (int32_t*)pdw_realloc_array(ctx, t->generations, grown, sizeof(int32_t));
    if (!generations) {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot grow the object table");
      return 0;
    }
    t->generations = generations;
    for (size_t i = (size_t)t->capacity; i < grown; i++) {
      t->offsets[i] = -1;
      t->generations[i] = 0;
    }
    t->capacity = (int32_t)grown;
  }
  t->count++;
  t->offsets[t->count] = -1;
  t->generations[t->count] = 0;
  return t->count;
}

void pdw_mark_object_offset(PdwContext* ctx, int32_t number) {
  if (!pdw_context_valid(ctx) || number <= 0 || number > ctx->objects.count) return;
  ctx->objects.offsets[number] = pdw_output_offset(ctx);
}

// Begins an indirect object (0: under a new number): records its offset and
// writes its header with the object-number base added. Result the number.
int32_t pdw_begin_object(PdwContext* ctx, int32_t number) {
  if (!pdw_context_valid(ctx)) return 0;
  // A new number that cannot be had was reported (the output fails).
  if (number == 0 && !(number = pdw_new_object_number(ctx))) return 0;
  if (number <= 0 || number > ctx->objects.count) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "unknown object number %d", number);
    return 0;
  }
  pdw_mark_object_offset(ctx, number);
  pdw_printf(ctx, "%d 0 obj\r\n", number + ctx->existing.base);
  return number;
}

int pdw_grow_page_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwPageTable* t = &ctx->pages;
  if (!grow_i32(ctx, &t->numbers, t->capacity, -1)) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the page table");
    return 0;
  }
  t->capacity *= 2;
  return 1;
}

int pdw_grow_kept_objects(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwKeptObjects* k = &ctx->kept;
  if (k->capacity > INT32_MAX / 2) return 0;
  PdwKeptObject* grown = (PdwKeptObject*)pdw_realloc_array(ctx, k->items, (size_t)k->capacity * 2,
                                                           sizeof(PdwKeptObject));
  if (!grown) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the kept objects");
    return 0;
  }
  memset(grown + k->capacity, 0, sizeof(PdwKeptObject) * (size_t)k->capacity);
  k->items = grown;
  k->capacity *= 2;
  return 1;
}

int pdw_keep_object(PdwContext* ctx, int32_t number, const char* text, size_t length) {
  if (!pdw_context_valid(ctx) || !ctx->kept.items) return 0;
  if (ctx->kept.count >= ctx->kept.capacity && !pdw_grow_kept_objects(ctx)) return 0;
  char* copy = (char*)pdw_alloc(ctx, length + 1);
  if (!copy) return 0;
  memcpy(copy, text, length);
  copy[length] = 0;
  PdwKeptObject* item = &ctx->kept.items[ctx->kept.count++];
  item->number = number;
  item->length = length;
  item->text = copy;
  return 1;
}

// Counts one page into the leaf table: leaf k holds pages 10k+1 to 10k+10.
// Result the current leaf's node number, or 0 when the table cannot grow.
int32_t pdw_next_page_parent(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || !ctx->leaves.numbers) return 0;
  PdwLeafTable* t = &ctx->leaves;
  if (t->pages_in_current >= PDW_PAGES_PER_LEAF) {
    if (t->current + 1 >= t->capacity) {
      if (!grow_i32(ctx, &t->numbers, t->capacity, 0)) {
        pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the leaf table");
        return 0;
      }
      t->capacity *= 2;
    }
    t->current++;
    t->pages_in_current = 1;
  } else {
    t->pages_in_current++;
  }
  if (t->numbers[t->current] == 0) t->numbers[t->current] = pdw_new_object_number(ctx);
  return t->numbers[t->current];
}

// Counts one page as pdw_next_page_parent; result the node number of the
// leaf that holds the page at position (1-based).
int32_t pdw_page_parent_of(PdwContext* ctx, int32_t position) {
  int32_t current = pdw_next_page_parent(ctx);
  if (!current || position < 1) return current;
  int32_t leaf = (position - 1) / PDW_PAGES_PER_LEAF;
  if (leaf > ctx->leaves.current) return current;
  if (ctx->leaves.numbers[leaf] == 0) ctx->leaves.numbers[leaf] = pdw_new_object_number(ctx);
  return ctx->leaves.numbers[leaf];
}

// Document start: a fresh object table (every offset -1) and an empty list
// of kept objects. Result 1, or 0 when memory runs out.
int pdw_reset_objects(PdwContext* ctx) {
  pdw_free_objects(ctx);
  PdwObjectTable* objects = &ctx->objects;
  objects->offsets = (int64_t*)pdw_alloc_array(ctx, PDW_OBJECT_TABLE_CAPACITY, sizeof(int64_t));
  objects->generations = (int32_t*)pdw_alloc_array(ctx, PDW_OBJECT_TABLE_CAPACITY, sizeof(int32_t));
  objects->capacity = PDW_OBJECT_TABLE_CAPACITY;
  objects->count = 0;
  if (objects->offsets)
    for (int32_t i = 0; i < objects->capacity; i++) objects->offsets[i] = -1;
  PdwKeptObjects* kept = &ctx->kept;
  kept->items =
      (PdwKeptObject*)pdw_alloc_array(ctx, PDW_KEPT_OBJECTS_CAPACITY, sizeof(PdwKeptObject));
  kept->capacity = PDW_KEPT_OBJECTS_CAPACITY;
  kept->count = 0;
  return objects->offsets && objects->generations && kept->items;
}

// Frees the object table and the kept objects with their texts.
void pdw_free_objects(PdwContext* ctx) {
  pdw_free(ctx, ctx->objects.offsets);
  pdw_free(ctx, ctx->objects.generations);
  memset(&ctx->objects, 0, sizeof ctx->objects);
  for (int32_t i = 0; i < ctx->kept.count; i++) pdw_free(ctx, ctx->kept.items[i].text);
  pdw_free(ctx, ctx->kept.items);
  memset(&ctx->kept, 0, sizeof ctx->kept);
}

int32_t pdw_object_count(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->objects.count : 0;
}

int pdw_object_written(const PdwContext* ctx, int32_t local) {
  if (!pdw_context_valid(ctx) || !ctx->objects.offsets) return 0;
  return local > 0 && local <= ctx->objects.count && ctx->objects.offsets[local] >= 0;
}

void pdw_set_object_generation(PdwContext* ctx, int32_t local, int32_t generation) {
  if (!pdw_context_valid(ctx) || !ctx->objects.generations) return;
  if (local <= 0 || local > ctx->objects.count) return;
  ctx->objects.generations[local] = generation;
}

// The first kept object under the full number.
const char* pdw_kept_object_text(const PdwContext* ctx, int32_t number, size_t* length) {
  if (length) *length = 0;
  if (!pdw_context_valid(ctx)) return NULL;
  for (int32_t i = 0; i < ctx->kept.count; i++) {
    const PdwKeptObject* item = &ctx->kept.items[i];
    if (item->number != number) continue;
    if (length) *length = item->length;
    return item->text;
  }
  return NULL;
}
