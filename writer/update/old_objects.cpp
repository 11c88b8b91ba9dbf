// The old-object table (the existing file's cross-reference entries, with
// the new offsets of objects written again) and the changed-object list.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Grows both arrays so that number is an index: the capacity becomes the
// smallest multiple of the old one above number.
int grow_old_objects(PdwContext* ctx, int32_t number) {
  PdwExistingFile* existing = &ctx->existing;
  int64_t old_capacity =
      existing->old_capacity > 0 ? existing->old_capacity : PDW_OLD_OBJECT_CAPACITY;
  // The capacity becomes the next multiple of the old capacity above number. For example, with an
  // old capacity of 100 and number 250, it is 100 * (250 / 100 + 1) = 300.
  int64_t capacity = old_capacity * ((int64_t)number / old_capacity + 1);
  if (capacity >= INT32_MAX) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "object number %d too large", number);
    return 0;
  }
  // One slot more than the capacity is allocated, so index capacity is also present.
  size_t count = (size_t)capacity + 1;
  // New slots are filled starting from the old capacity when both arrays already exist. Otherwise
  // every slot is filled from index 0.
  size_t first = existing->old_offsets && existing->old_generations && existing->old_capacity > 0
                     ? (size_t)existing->old_capacity
                     : 0;
  int64_t* offsets =
      (int64_t*)pdw_realloc_array(ctx, existing->old_offsets, count, sizeof(int64_t));
  if (!offsets) return 0;
  existing->old_offsets = offsets;
  int32_t* generations =
      (int32_t*)pdw_realloc_array(ctx, existing->old_generations, count, sizeof(int32_t));
  if (!generations) return 0;
  existing->old_generations = generations;
  // -1 in either array means that the object has no entry. The RECORD form and pdw_old_generation
  // depend on this marker.
  for (size_t i = first; i < count; i++) {
    offsets[i] = -1;
    generations[i] = -1;
  }
  existing->old_capacity = (int32_t)capacity;
  return 1;
}

// 1 when number is in the changed-object list (its bit is set).
int changed_bit(const PdwAppendLists* append, int32_t number) {
  // One bit per object: byte number >> 3, bit number & 7. For example, number 13 is bit 5 of byte
  // 1. A number beyond the array reads as not changed.
  size_t at = (size_t)number >> 3;
  return at < append->changed_bits_size && ((append->changed_bits[at] >> (number & 7)) & 1);
}

// Sets number's bit, the bits grown by doubling to hold it. Result 1, or 0
// when memory runs out.
int set_changed_bit(PdwContext* ctx, PdwAppendLists* append, int32_t number) {
  size_t at = (size_t)number >> 3;
  if (at >= append->changed_bits_size) {
    // The first array is 256 bytes, doubled until the byte index fits. For example, number 5000
    // has index 625: 256, then 512, then 1024.
    size_t size = append->changed_bits_size ? append->changed_bits_size : 256;
    while (size <= at) size *= 2;
    unsigned char* bits = (unsigned char*)pdw_realloc_array(ctx, append->changed_bits, size, 1);
    if (!bits) return 0;
    // Only the new tail is zeroed, so bits that were already set are kept.
    memset(bits + append->changed_bits_size, 0, size - append->changed_bits_size);
    append->changed_bits = bits;
    append->changed_bits_size = size;
  }
  append->changed_bits[at] |= (unsigned char)(1u << (number & 7));
  return 1;
}

}  // namespace

int pdw_mark_object_changed(PdwContext* ctx, int32_t number) {
  if (!pdw_context_valid(ctx)) return 0;
  if (number < 0) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "negative object number %d", number);
    return 0;
  }
  PdwAppendLists* append = &ctx->append;
  // A duplicate number returns 1 without appending, so each number appears in the list at most
  // once.
  if (changed_bit(append, number)) return 1;
  if (append->changed_count >= append->changed_capacity) {
    int32_t old = append->changed_capacity;
    // The first growth from an empty list gives PDW_CHANGED_LIST_CAPACITY slots. Each later growth
    // doubles the list. An overflowing capacity returns 0 with no error signalled.
    int32_t capacity = old > 0 ? old : PDW_CHANGED_LIST_CAPACITY / 2;
    if (capacity > INT32_MAX / 2) return 0;
    capacity *= 2;
    int32_t* list =
        (int32_t*)pdw_realloc_array(ctx, append->changed, (size_t)capacity, sizeof(int32_t));
    if (!list) return 0;
    // New slots get -1, because pdw_object_changed stops scanning at the first -1.
    for (int32_t i = old; i < capacity; i++) list[i] = -1;
    append->changed = list;
    append->changed_capacity = capacity;
  }
  // The bit is set before the number is appended. If memory runs out, the list is left unchanged.
  if (!set_changed_bit(ctx, append, number)) return 0;
  append->changed[append->changed_count++] = number;
  return 1;
}

int pdw_set_old_object_entry(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation,
                             int form) {
  if (!pdw_context_valid(ctx)) return 0;
  if (number < 0) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "negative object number %d", number);
    return 0;
  }
  PdwExistingFile* existing = &ctx->existing;
  // The MARK form only touches the changed-object list, so it never grows the table.
  if (form != PDW_OLD_ENTRY_MARK &&
      (number >= existing->old_capacity || !existing->old_offsets || !existing->old_generations) &&
      !grow_old_objects(ctx, number)) {
    return 0;
  }
  switch (form) {
    case PDW_OLD_ENTRY_REWRITE:
      existing->old_offsets[number] = offset;
      // A generation of 0 or less keeps the stored value. pdw_old_generation turns an unset -1
      // into 0.
      if (generation > 0) existing->old_generations[number] = generation;
      return pdw_mark_object_changed(ctx, number);
    case PDW_OLD_ENTRY_MARK:
      return pdw_mark_object_changed(ctx, number);
    default:
      // The RECORD form keeps the first offset given for a number. Later records of an object that
      // already has an offset are ignored.
      if (existing->old_offsets[number] != -1) return 1;
      existing->old_offsets[number] = offset;
      if (generation > 0) existing->old_generations[number] = generation;
      return 1;
  }
}

int pdw_enter_old_object(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation,
                         int form) {
  uint32_t mark = pdw_memory_mark(ctx);
  if (pdw_set_old_object_entry(ctx, number, offset, generation, form)) return 1;
  // A failure that pdw_output_fail_refused does not take as memory refused since mark fails the
  // output with the range code instead.
  if (!pdw_output_fail_refused(ctx, mark, "no memory for the update's object table"))
    pdw_output_fail(ctx, PDW_ERR_RANGE, NULL);
  return 0;
}

int32_t pdw_old_generation(const PdwContext* ctx, int32_t number) {
  const PdwExistingFile* existing = &ctx->existing;
  // Out-of-range numbers, a missing table and unset entries all give generation 0.
  if (number < 0 || number >= existing->old_capacity || !existing->old_generations) return 0;
  int32_t generation = existing->old_generations[number];
  return generation > 0 ? generation : 0;
}

// Document start: a fresh old-object table (every entry -1), an empty
// changed-object list, nothing known of an existing file. Result 1, or 0
// when memory runs out.
int pdw_reset_update(PdwContext* ctx) {
  // The previous lists are freed first, so calling this twice does not leak. The bit array is not
  // allocated here; it starts on the first mark.
  pdw_free_update(ctx);
  PdwAppendLists* append = &ctx->append;
  append->changed = (int32_t*)pdw_alloc_array(ctx, PDW_CHANGED_LIST_CAPACITY, sizeof(int32_t));
  append->changed_capacity = PDW_CHANGED_LIST_CAPACITY;
  append->existing_size = 0;
  if (append->changed)
    for (int32_t i = 0; i < append->changed_capacity; i++) append->changed[i] = -1;

  PdwExistingFile* existing = &ctx->existing;
  existing->old_offsets = (int64_t*)pdw_alloc_array(ctx, PDW_OLD_OBJECT_CAPACITY, sizeof(int64_t));
  existing->old_generations =
      (int32_t*)pdw_alloc_array(ctx, PDW_OLD_OBJECT_CAPACITY, sizeof(int32_t));
  existing->old_capacity = PDW_OLD_OBJECT_CAPACITY;
  if (existing->old_offsets && existing->old_generations) {
    for (int32_t i = 0; i < existing->old_capacity; i++) {
      existing->old_offsets[i] = -1;
      existing->old_generations[i] = -1;
    }
  }
  return append->changed && existing->old_offsets && existing->old_generations;
}

// Frees the changed-object list, the old-object table and what is kept of
// the existing file.
void pdw_free_update(PdwContext* ctx) {
  pdw_free(ctx, ctx->append.changed);
  ctx->append.changed = NULL;
  ctx->append.changed_capacity = 0;
  ctx->append.changed_count = 0;
  pdw_free(ctx, ctx->append.changed_bits);
  ctx->append.changed_bits = NULL;
  ctx->append.changed_bits_size = 0;
  pdw_free(ctx, ctx->existing.old_offsets);
  pdw_free(ctx, ctx->existing.old_generations);
  pdw_free_existing_file(ctx);
  // pdw_free_existing_file runs before the struct is zeroed. Zeroing old_capacity makes
  // grow_old_objects fall back to PDW_OLD_OBJECT_CAPACITY.
  memset(&ctx->existing, 0, sizeof ctx->existing);
}

int pdw_object_changed(const PdwContext* ctx, int32_t number) {
  if (!pdw_context_valid(ctx)) return 0;
  const int32_t* list = ctx->append.changed;
  if (!list) return 0;
  // The scan is linear and bounded by the capacity, because a full list has no -1 terminator. The
  // number is compared exactly as stored.
  for (int32_t i = 0; i < ctx->append.changed_capacity && list[i] != -1; ++i) {
    if (list[i] == number) return 1;
  }
  return 0;
}

int pdw_write_old_object(PdwContext* ctx, int32_t number, int32_t generation, const void* text,
                         size_t length) {
  if (!pdw_context_valid(ctx)) return 0;
  // The output is moved to its end first, so the offset recorded for the object is where its text
  // is written.
  pdw_seek_output_end(ctx);
  if (!pdw_enter_old_object(ctx, number, pdw_output_offset(ctx), generation, PDW_OLD_ENTRY_REWRITE))
    return 0;
  pdw_write_bytes(ctx, text, length);
  return pdw_output_ok(ctx);
}
