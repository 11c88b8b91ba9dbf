// Dictionaries held as text, read and edited by key through the syntax
// layer's scanner of values.
#include "writer/core/dict_edit.h"

#include <string.h>

#include "writer/core/context.h"

namespace {

// Replaces text[at .. at + old_length) by bytes[0..length).
int replace_span(PdwContext* ctx, PdwText* text, size_t at, size_t old_length, const void* bytes,
                 size_t length) {
  // Rejects a span that runs past the text; subtracting before the comparison keeps at +
  // old_length from overflowing.
  if (!text->data || at > text->length || old_length > text->length - at) return 0;
  // Moves the tail down together with its terminating NUL (the + 1), so the text stays
  // NUL-terminated before the insert. Example: length 10, at 4, old_length 3 moves the 4 bytes
  // from offset 7 on (three bytes and the NUL) to offset 4.
  memmove(text->data + at, text->data + at + old_length, text->length - at - old_length + 1);
  text->length -= old_length;
  // An empty replacement is only a deletion and needs no growth; otherwise the result is the
  // insert's.
  return length == 0 || pdw_text_insert(ctx, text, at, bytes, length);
}

}  // namespace

int pdw_dict_get(const char* text, const char* key, PdwSyntaxEntry* entry) {
  // A null text has no entries; the scan stops at the text's NUL.
  return text && pdw_syntax_dict_find(text, text + strlen(text), key, entry);
}

int pdw_dict_has(const char* text, const char* key) {
  PdwSyntaxEntry entry;
  return pdw_dict_get(text, key, &entry);
}

int pdw_dict_bounds(const char* text, size_t* open, size_t* close) {
  if (!text) return 0;
  const char* end = text + strlen(text);
  const char* inside = pdw_syntax_dict_open(text, end);
  if (!inside) return 0;
  // The scanner's result points just past "<<", so inside - 2 is the "<<" itself; after - 2 is
  // then the closing ">>".
  const char* after = pdw_syntax_container_end(inside - 2, end);
  if (!after) return 0;
  *open = (size_t)(inside - 2 - text);
  *close = (size_t)(after - 2 - text);
  return 1;
}

int pdw_dict_append_key(PdwContext* ctx, PdwText* out, const char* key, int blank_before) {
  const char* name = key[0] == '/' ? key + 1 : key;
  size_t n = strlen(name);
  // Reserves up to three bytes per name byte for escapes, plus the blank before, the slash and the
  // blank after.
  if (!pdw_text_reserve(ctx, out, 3 * n + 3)) return 0;
  char* p = out->data + out->length;
  if (blank_before) *p++ = ' ';
  *p++ = '/';
  p += pdw_syntax_escape_name(name, n, p);
  *p++ = ' ';
  *p = 0;
  out->length = (size_t)(p - out->data);
  return 1;
}

int pdw_dict_insert(PdwContext* ctx, PdwText* dict, int place, const char* entries, size_t length) {
  size_t open = 0, close = 0;
  if (!dict || !pdw_dict_bounds(dict->data, &open, &close)) return 0;
  // open + 2 lands just after "<<"; close is the offset of ">>", so entries placed last go right
  // before it.
  return pdw_text_insert(ctx, dict, place == PDW_DICT_FIRST ? open + 2 : close, entries, length);
}

int pdw_dict_replace(PdwContext* ctx, PdwText* dict, const char* key, const char* value,
                     size_t length) {
  PdwSyntaxEntry entry;
  if (!dict || !pdw_dict_get(dict->data, key, &entry)) return 0;
  // Only the value's span is replaced; the key and the blanks around it stay.
  return replace_span(ctx, dict, (size_t)(entry.value - dict->data),
                      (size_t)(entry.value_end - entry.value), value, length);
}

int pdw_text_extend_container(PdwContext* ctx, PdwText* text, size_t at, const char* bytes,
                              size_t length) {
  if (!text || !text->data || at > text->length) return 0;
  const char* end = text->data + text->length;
  const char* start = NULL;
  int kind = 0;
  const char* after = pdw_syntax_value(text->data + at, end, &start, &kind);
  if (!after || (kind != PDW_SYNTAX_ARRAY && kind != PDW_SYNTAX_DICTIONARY)) return 0;
  // after points past the closing delimiter: back one byte for "]", two for ">>". Example: "[1 2]"
  // at 0 gives after 5 and close 4.
  size_t close = (size_t)(after - text->data) - (kind == PDW_SYNTAX_ARRAY ? 1 : 2);
  return pdw_text_insert(ctx, text, close, bytes, length);
}

int pdw_dict_extend(PdwContext* ctx, PdwText* dict, const char* key, const char* bytes,
                    size_t length) {
  PdwSyntaxEntry entry;
  if (!dict || !pdw_dict_get(dict->data, key, &entry)) return 0;
  return pdw_text_extend_container(ctx, dict, (size_t)(entry.value - dict->data), bytes, length);
}
