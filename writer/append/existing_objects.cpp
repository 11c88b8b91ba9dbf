// Objects of the existing file read through the old-object table: the
// header must name the object, and the value is taken whole by its syntax
// (strings and nested dictionaries skipped), so neither a stray "endobj" in
// a string nor a missing one misleads the reading.
#include <string.h>

#include "writer/core/context.h"

namespace {

// The position of object number's value (after "N G obj"), or -1 when the
// object is unknown or its header does not name it.
int64_t raw_object_start(PdwRawFile* file, int32_t number, int32_t* generation) {
  const PdwExistingFile* ex = &file->ctx->existing;
  if (number <= 0 || number >= ex->old_capacity || !ex->old_offsets) return -1;
  int64_t offset = ex->old_offsets[number];
  if (offset <= 0 || offset >= file->size) return -1;
  int64_t at = pdw_raw_skip_blanks(file, offset);
  int64_t value = 0;
  int64_t gen = 0;
  if (!pdw_raw_digits(file, &at, &value, NULL) || value != number) return -1;
  int64_t after = pdw_raw_skip_blanks(file, at);
  if (after == at) return -1;
  at = after;
  if (!pdw_raw_digits(file, &at, &gen, NULL) || gen > 65535) return -1;
  after = pdw_raw_skip_blanks(file, at);
  if (after == at || !pdw_raw_keyword(file, after, "obj")) return -1;
  if (generation) *generation = (int32_t)gen;
  return pdw_raw_skip_blanks(file, after + 3);
}

}  // namespace

int pdw_read_raw_object_value(PdwRawFile* file, int32_t number, PdwText* value) {
  pdw_text_clear(value);
  int64_t start = raw_object_start(file, number, NULL);
  if (start < 0) return 0;
  int64_t end = pdw_raw_value_end(file, start, PDW_APPEND_MAX_OBJECT_TEXT);
  return end > start && pdw_raw_copy_value(file, start, end, value);
}

int pdw_read_raw_object(PdwRawFile* file, int32_t number, PdwText* text, int32_t* generation) {
  PdwContext* ctx = file->ctx;
  pdw_text_clear(text);
  int32_t gen = 0;
  int64_t start = raw_object_start(file, number, &gen);
  if (start < 0) return 0;
  int64_t end = pdw_raw_value_end(file, start, PDW_APPEND_MAX_OBJECT_TEXT);
  if (end <= start) return 0;
  if (!pdw_text_printf(ctx, text, "%d %d obj ", number, gen) ||
      !pdw_raw_copy_value(file, start, end, text) || !pdw_text_append_str(ctx, text, " endobj")) {
    return 0;
  }
  if (generation) *generation = gen;
  return 1;
}

int pdw_raw_object_kind(PdwRawFile* file, int32_t number) {
  int64_t start = raw_object_start(file, number, NULL);
  return start < 0 ? -1 : pdw_raw_byte(file, start);
}
