// The cross-reference tables and trailers of the existing file, newest
// first, following /Prev: the old-object table (the newest entry of each
// object wins), the object-number base, and what the trailers say (catalog,
// information object, /Encrypt, file identifier). Only classic tables are
// read: a cross-reference stream is refused, and so are /Prev chains that
// loop, subsections that cannot fit in the file and objects numbered above
// the base (new objects would take their numbers).
#include <stdio.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// What the trailers said; for each key the newest trailer that has it wins.
struct PdwTrailerValues {
  int64_t size;  // /Size, -1 none
  int32_t root;
  int32_t info;
  int32_t info_generation;
  int32_t encrypt;
  int has_id;
};

// Sections already read (their offsets), so that a /Prev chain that comes
// back is refused.
struct PdwSectionList {
  int64_t offsets[PDW_APPEND_MAX_SECTIONS];
  int count;
};

void report_offset(PdwRawFile* file, const char* what, int64_t offset) {
  char number[32];
  snprintf(number, sizeof number, "%lld", (long long)offset);
  pdw_raw_fault(file, PDW_ERR_FORMAT, "%s at offset %s", what, number);
}

// The startxref value: the keyword is looked for backwards in the last
// bytes of the file, and its number must lie inside the file. -1 when not.
int64_t find_startxref(PdwRawFile* file) {
  int64_t from = file->size > PDW_APPEND_TAIL ? file->size - PDW_APPEND_TAIL : 0;
  char tail[PDW_APPEND_TAIL];
  size_t length = 0;
  for (int64_t at = from; at < file->size; at++) {
    int c = pdw_raw_byte(file, at);
    if (c < 0) return -1;
    tail[length++] = (char)c;
  }
  int64_t value = 0;
  if (!pdw_syntax_last_startxref(tail, length, &value) || value <= 0 || value >= file->size)
    return -1;
  return value;
}

// The number that n digits from at make.
int64_t raw_digit_run(PdwRawFile* file, int64_t at, int n) {
  int64_t value = 0;
  for (int i = 0; i < n; i++) value = value * 10 + (pdw_raw_byte(file, at + i) - '0');
  return value;
}

// One subsection header: first object number and count. A count run
// together with the first entry's offset (a digit run longer than 10
// digits) is split: its last 10 digits are that offset (*first_offset,
// else -1).
int read_subsection_header(PdwRawFile* file, int64_t* at, int64_t* first, int64_t* count,
                           int64_t* first_offset) {
  *first_offset = -1;
  if (!pdw_raw_digits(file, at, first, NULL)) return 0;
  int64_t next = pdw_raw_skip_blanks(file, *at);
  if (next == *at) return 0;
  *at = next;
  int64_t start = *at;
  int digits = 0;
  if (!pdw_raw_digits(file, at, count, &digits)) return 0;
  if (digits > 10) {
    if (digits > 17) return 0;
    *count = raw_digit_run(file, start, digits - 10);
    *first_offset = raw_digit_run(file, start + digits - 10, 10);
  }
  return 1;
}

// The entries of one subsection, recorded in the old-object table unless a
// newer section recorded the object. *highest becomes the highest number
// in use.
int read_subsection_entries(PdwContext* ctx, PdwRawFile* file, int64_t* at, int64_t first,
                            int64_t count, int64_t first_offset, int64_t* highest) {
  for (int64_t i = 0; i < count; i++) {
    int64_t offset = 0;
    int64_t generation = 0;
    if (i == 0 && first_offset >= 0) {
      offset = first_offset;
    } else {
      *at = pdw_raw_skip_blanks(file, *at);
      if (!pdw_raw_digits(file, at, &offset, NULL)) return 0;
    }
    *at = pdw_raw_skip_blanks(file, *at);
    if (!pdw_raw_digits(file, at, &generation, NULL)) return 0;
    *at = pdw_raw_skip_blanks(file, *at);
    int kind = pdw_raw_byte(file, *at);
    if (kind != 'n' && kind != 'f') return 0;
    (*at)++;
    int32_t number = (int32_t)(first + i);
    if (number == 0) continue;
    if (kind == 'n') {
      if (number > *highest) *highest = number;
      // An offset outside the file leaves the object unreadable.
      int64_t usable = offset > 0 && offset < file->size ? offset : 0;
      int32_t gen = generation <= 65535 ? (int32_t)generation : 0;
      if (!pdw_set_old_object_entry(ctx, number, usable, gen, PDW_OLD_ENTRY_RECORD)) return 0;
    } else if (!pdw_set_old_object_entry(ctx, number, 0, 0, PDW_OLD_ENTRY_RECORD)) {
      return 0;
    }
  }
  return 1;
}

// The file identifier of a trailer: both elements, decoded (literal strings
// with their escapes and nested parentheses).
int read_trailer_id(PdwContext* ctx, const char* trailer) {
  PdwSyntaxEntry id;
  if (!pdw_dict_get(trailer, "/ID", &id) || id.kind != PDW_SYNTAX_ARRAY) return 1;
  const char* p = id.value;
  const char* end = id.value_end;
  PdwText first, second;
  pdw_text_init(&first);
  pdw_text_init(&second);
  int literal = 0;
  const char* after = NULL;
  int ok = 1;
  if (pdw_decode_string_value(ctx, p + 1, end, &first, &literal, &after) && first.length > 0) {
    const char* rest = after;
    int second_literal = 0;
    int has_second = pdw_decode_string_value(ctx, rest, end, &second, &second_literal, NULL) &&
                     second.length > 0;
    ok = pdw_set_existing_id(ctx, first.data, first.length, literal,
                             has_second ? second.data : first.data,
                             has_second ? second.length : first.length);
    pdw_set_encryption_id(ctx, 0, first.data, first.length);
    pdw_set_encryption_id(ctx, 1, has_second ? second.data : first.data,
                          has_second ? second.length : first.length);
    ctx->raw.id_length = first.length;
  }
  pdw_text_free(ctx, &first);
  pdw_text_free(ctx, &second);
  return ok;
}

// Takes what one trailer says into values (keys already set stay). *prev
// receives /Prev (0 none). Result 1, or 0 with the reason reported.
int read_trailer(PdwContext* ctx, PdwRawFile* file, const char* trailer, PdwTrailerValues* values,
                 int64_t* prev) {
  if (pdw_dict_has(trailer, "/XRefStm")) {
    pdw_raw_fault(file, PDW_ERR_FORMAT,
                  "the file has cross-reference streams (PDF 1.5), which are not read");
    return 0;
  }
  int64_t number = 0;
  if (values->size < 0 && pdw_dict_integer(trailer, "/Size", &number)) values->size = number;
  int32_t ref = 0, generation = 0;
  if (!values->root && pdw_dict_reference(trailer, "/Root", &ref, &generation)) values->root = ref;
  if (!values->info && pdw_dict_reference(trailer, "/Info", &ref, &generation)) {
    values->info = ref;
    values->info_generation = generation;
  }
  if (!values->encrypt && pdw_dict_has(trailer, "/Encrypt")) {
    if (!pdw_dict_reference(trailer, "/Encrypt", &ref, &generation)) {
      pdw_raw_fault(file, PDW_ERR_FORMAT, "the /Encrypt entry is no reference");
      return 0;
    }
    values->encrypt = ref;
  }
  if (!values->has_id && pdw_dict_has(trailer, "/ID")) {
    if (!read_trailer_id(ctx, trailer)) return 0;
    values->has_id = 1;
  }
  *prev = 0;
  if (pdw_dict_has(trailer, "/Prev")) {
    if (!pdw_dict_integer(trailer, "/Prev", prev) || *prev <= 0 || *prev >= file->size) {
      pdw_raw_fault(file, PDW_ERR_FORMAT, "/Prev outside the file");
      return 0;
    }
  }
  return 1;
}

// One section at offset: its subsections and trailer. *last_count receives
// the count of its last subsection.
int read_section(PdwContext* ctx, PdwRawFile* file, int64_t offset, PdwTrailerValues* values,
                 int64_t* highest, int64_t* last_count, int64_t* prev) {
  int64_t at = pdw_raw_skip_blanks(file, offset);
  if (!pdw_raw_keyword(file, at, "xref")) {
    int64_t probe = at;
    int64_t number = 0;
    if (pdw_raw_digits(file, &probe, &number, NULL)) {
      report_offset(file, "a cross-reference stream (PDF 1.5), which is not read,", offset);
    } else {
      report_offset(file, "no cross-reference table", offset);
    }
    return 0;
  }
  at += 4;
  *last_count = -1;
  for (;;) {
    at = pdw_raw_skip_blanks(file, at);
    if (pdw_raw_keyword(file, at, "trailer")) break;
    int64_t first = 0, count = 0, first_offset = -1;
    if (!read_subsection_header(file, &at, &first, &count, &first_offset)) {
      report_offset(file, "a malformed cross-reference subsection", at);
      return 0;
    }
    if (first > PDW_APPEND_MAX_OBJECT || count > PDW_APPEND_MAX_OBJECT + 1 - first) {
      report_offset(file, "object numbers beyond the limit", at);
      return 0;
    }
    // Every entry takes at least six bytes ("0 0 n "), and a trailer follows.
    if (count * 6 > file->size - at) {
      report_offset(file, "a cross-reference subsection that runs past the end of the file", at);
      return 0;
    }
    if (!read_subsection_entries(ctx, file, &at, first, count, first_offset, highest)) {
      report_offset(file, "a malformed cross-reference entry", at);
      return 0;
    }
    *last_count = count;
  }
  at = pdw_raw_skip_blanks(file, at + 7);
  int64_t end = pdw_raw_byte(file, at) == '<' ? pdw_raw_value_end(file, at, (int64_t)1 << 20) : -1;
  if (end < 0) {
    report_offset(file, "a trailer without a dictionary", at);
    return 0;
  }
  PdwText trailer;
  pdw_text_init(&trailer);
  int ok = pdw_raw_copy_value(file, at, end, &trailer) &&
           read_trailer(ctx, file, trailer.data, values, prev);
  pdw_text_free(ctx, &trailer);
  return ok;
}

// 1 when offset was read before; otherwise it is added (0), or the list is
// full (-1).
int section_seen(PdwSectionList* list, int64_t offset) {
  for (int i = 0; i < list->count; i++)
    if (list->offsets[i] == offset) return 1;
  if (list->count >= PDW_APPEND_MAX_SECTIONS) return -1;
  list->offsets[list->count++] = offset;
  return 0;
}

// The base of new object numbers: /Size - 1, or the newest section's last
// subsection count - 1 when /Size is one short of it. Objects in use above
// it are refused. Result the base, or 0.
int32_t object_base_of(PdwRawFile* file, const PdwTrailerValues* values, int64_t last_count,
                       int64_t highest) {
  if (values->size < 1 || values->size > (int64_t)PDW_APPEND_MAX_OBJECT + 1) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the trailer has no usable /Size");
    return 0;
  }
  int64_t base = values->size - 1;
  if (base == last_count - 2) base = last_count - 1;
  if (highest > base) {
    pdw_raw_fault(file, PDW_ERR_FORMAT,
                  "object %d lies beyond /Size: new objects would take its number",
                  (int32_t)highest);
    return 0;
  }
  return (int32_t)base;
}

}  // namespace

int pdw_read_existing_xref(PdwContext* ctx, PdwRawFile* file) {
  int64_t startxref = find_startxref(file);
  if (startxref < 0) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "no usable startxref in the last %d bytes",
                  PDW_APPEND_TAIL);
    return 0;
  }
  PdwSectionList* sections = (PdwSectionList*)pdw_alloc(ctx, sizeof(PdwSectionList));
  if (!sections) return 0;
  sections->count = 0;
  PdwTrailerValues values;
  memset(&values, 0, sizeof values);
  values.size = -1;
  int64_t highest = 0;
  int64_t newest_last_count = -1;
  int ok = 1;
  for (int64_t offset = startxref; ok && offset > 0;) {
    int seen = section_seen(sections, offset);
    if (seen != 0) {
      report_offset(file, seen > 0 ? "a /Prev chain that loops" : "too many sections", offset);
      ok = 0;
      break;
    }
    int64_t last_count = -1, prev = 0;
    ok = read_section(ctx, file, offset, &values, &highest, &last_count, &prev);
    if (sections->count == 1) newest_last_count = last_count;
    offset = prev;
  }
  pdw_free(ctx, sections);
  if (!ok) return 0;

  int32_t base = object_base_of(file, &values, newest_last_count, highest);
  if (!base) return 0;
  if (values.root <= 0 || values.root > base) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the trailer names no catalog");
    return 0;
  }
  if (values.encrypt < 0 || values.encrypt > base) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the /Encrypt object lies outside the file");
    return 0;
  }
  if (values.info < 0 || values.info > base) values.info = 0;
  pdw_set_update_trailer(ctx, base, startxref, values.root, values.info, values.info_generation);
  ctx->encryption.encrypt_number = values.encrypt;
  return 1;
}
