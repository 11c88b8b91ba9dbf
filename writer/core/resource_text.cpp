// Entries of an existing page's resource dictionary held as text: looking
// up a key's value, and adding the page's procedure sets to it.
#include <string.h>

#include "writer/core/context.h"

static int pdw_is_name_end(char c) {
  return c == 0 || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' ||
         c == ')' || c == '{' || c == '}' || c == '%' || c == ' ' || c == '\t' || c == '\r' ||
         c == '\n' || c == '\f';
}

// Skips one value (dictionary, array, string, name, or a bare token such as
// a number or keyword); a reference "n g R" is three values. Result the
// position after it, or null when the text ends first.
static const char* pdw_skip_value(const char* p) {
  pdw_skip_whitespace(&p);
  const char* end = NULL;
  if (p[0] == '<' && p[1] == '<') {
    return pdw_find_matching_close(p, "<<", ">>", &end) ? end : NULL;
  }
  if (p[0] == '[') return pdw_find_matching_close(p, "[", "]", &end) ? end : NULL;
  if (p[0] == '<') {
    const char* close = strchr(p, '>');
    return close ? close + 1 : NULL;
  }
  if (p[0] == '(') {
    int depth = 0;
    for (; *p; p++) {
      if (*p == '\\') {
        if (!p[1]) return NULL;
        p++;
      } else if (*p == '(') {
        depth++;
      } else if (*p == ')' && --depth == 0) {
        return p + 1;
      }
    }
    return NULL;
  }
  if (p[0] == '/') p++;
  if (!*p) return NULL;
  const char* start = p;
  while (!pdw_is_name_end(*p)) p++;
  return p > start || start[-1] == '/' ? p : NULL;
}

const char* pdw_find_dict_value(const char* text, const char* key) {
  const char* p = strstr(text, "<<");
  if (!p) return NULL;
  p += 2;
  const char* want = key[0] == '/' ? key + 1 : key;
  size_t n = strlen(want);
  for (;;) {
    pdw_skip_whitespace(&p);
    if (*p == '%') {
      while (*p && *p != '\r' && *p != '\n') p++;
      continue;
    }
    if (*p != '/') return NULL;  // ">>", the end, or malformed
    const char* name = ++p;
    while (!pdw_is_name_end(*p)) p++;
    int match = (size_t)(p - name) == n && memcmp(name, want, n) == 0;
    pdw_skip_whitespace(&p);
    if (match) return p;
    const char* next = pdw_skip_value(p);
    if (!next) return NULL;
    // A reference is "n g R": skip the generation and the R.
    const char* q = next;
    pdw_skip_whitespace(&q);
    if (*q >= '0' && *q <= '9') {
      const char* r = q;
      while (*r >= '0' && *r <= '9') r++;
      pdw_skip_whitespace(&r);
      if (*r == 'R' && pdw_is_name_end(r[1])) next = r + 1;
    }
    p = next;
  }
}

int pdw_read_existing_object(PdwContext* ctx, int32_t number, PdwText* out) {
  const PdwExistingFile* ex = &ctx->existing;
  if (number <= 0 || number >= ex->old_capacity || !ex->old_offsets ||
      ex->old_offsets[number] < 0 || !ctx->io.seek || !ctx->io.read) {
    return 0;
  }
  if (!ctx->io.seek(ctx, (long)ex->old_offsets[number], 0)) return 0;
  const size_t kLimit = (size_t)64 << 20;  // an object text larger than this is refused
  char chunk[4096];
  while (out->length < kLimit) {
    size_t got = ctx->io.read(ctx, chunk, sizeof chunk);
    if (got == 0 || got > sizeof chunk) return 0;
    size_t from = out->length > 5 ? out->length - 5 : 0;
    if (!pdw_text_append(ctx, out, chunk, got)) return 0;
    const char* hit = strstr(out->data + from, "endobj");
    if (hit) {
      out->length = (size_t)(hit - out->data) + 6;
      out->data[out->length] = 0;
      return 1;
    }
  }
  return 0;
}

int pdw_get_dict_entry_value(PdwContext* ctx, const char* dict, const char* key, PdwText* value) {
  if (!pdw_context_valid(ctx) || !dict || !key || !value) return 0;
  pdw_text_clear(value);
  const char* p = pdw_find_dict_value(dict, key);
  if (!p || !*p) return 0;
  const char* end = pdw_skip_value(p);
  if (!end) return 0;
  if (*p >= '0' && *p <= '9') {
    // "n g R": the object is read from the existing file.
    const char* q = end;
    pdw_skip_whitespace(&q);
    const char* r = q;
    while (*r >= '0' && *r <= '9') r++;
    pdw_skip_whitespace(&r);
    if (r > q && *r == 'R') {
      const char* c = p;
      long number = pdw_scan_int(&c);
      return pdw_read_existing_object(ctx, (int32_t)number, value) ? 1 : 0;
    }
  }
  return pdw_text_append(ctx, value, p, (size_t)(end - p));
}

static const char* const kProcsetNames[4] = {"/ImageB", "/ImageC", "/ImageI", "/Text"};

int pdw_has_name(const char* text, const char* name) {
  size_t n = strlen(name);
  for (const char* p = strstr(text, name); p; p = strstr(p + 1, name)) {
    if (pdw_is_name_end(p[n])) return 1;
  }
  return 0;
}

// The flagged names missing from text, each preceded by a blank.
static int pdw_missing_procsets(PdwContext* ctx, const char* text, PdwText* names) {
  for (int i = 0; i < 4; i++) {
    if (!(ctx->page.procset & (1 << i)) || pdw_has_name(text, kProcsetNames[i])) continue;
    pdw_text_append_str(ctx, names, " ");
    pdw_text_append_str(ctx, names, kProcsetNames[i]);
  }
  return !names->failed;
}

int pdw_merge_procset_array(PdwContext* ctx, PdwText* array) {
  if (!pdw_context_valid(ctx) || !array || !array->data) return 0;
  const char* close = strrchr(array->data, ']');
  if (!close) return 0;
  PdwText names;
  pdw_text_init(&names);
  int ok = pdw_missing_procsets(ctx, array->data, &names);
  if (ok && names.length)
    ok = pdw_text_insert(ctx, array, (size_t)(close - array->data), names.data, names.length);
  pdw_text_free(ctx, &names);
  return ok;
}

int pdw_merge_procset(PdwContext* ctx, PdwText* resources) {
  if (!pdw_context_valid(ctx) || !resources || !resources->data) return 0;
  const char* value = pdw_find_dict_value(resources->data, "/ProcSet");
  if (!value) {
    // No entry: insert one right after the dictionary's "<<".
    const char* open = strstr(resources->data, "<<");
    if (!open) return 0;
    PdwText entry;
    pdw_text_init(&entry);
    pdw_text_append_str(ctx, &entry, "/ProcSet [/PDF");
    pdw_missing_procsets(ctx, "", &entry);
    pdw_text_append_str(ctx, &entry, "] ");
    int ok = !entry.failed && pdw_text_insert(ctx, resources, (size_t)(open - resources->data) + 2,
                                              entry.data, entry.length);
    pdw_text_free(ctx, &entry);
    return ok;
  }
  size_t at = (size_t)(value - resources->data);
  const char* end = pdw_skip_value(value);
  if (!end) return 0;
  if (*value == '[') {
    PdwText array;
    pdw_text_init(&array);
    int ok = pdw_text_append(ctx, &array, value, (size_t)(end - value)) &&
             pdw_merge_procset_array(ctx, &array);
    size_t old_length = (size_t)(end - value);
    if (ok && array.length != old_length) {
      ok = pdw_text_insert(ctx, resources, at + old_length - 1, array.data + old_length - 1,
                           array.length - old_length);
    }
    pdw_text_free(ctx, &array);
    return ok;
  }
  if (*value == '/') {
    // A single name becomes an array with the missing names.
    PdwText names;
    pdw_text_init(&names);
    size_t name_length = (size_t)(end - value);
    PdwText name;
    pdw_text_init(&name);
    pdw_text_append(ctx, &name, value, name_length);
    pdw_missing_procsets(ctx, name.data ? name.data : "", &names);
    PdwText replacement;
    pdw_text_init(&replacement);
    pdw_text_append_str(ctx, &replacement, "[");
    pdw_text_append(ctx, &replacement, value, name_length);
    pdw_text_append(ctx, &replacement, names.data, names.length);
    pdw_text_append_str(ctx, &replacement, " ] ");
    int ok = !replacement.failed && !names.failed && !name.failed;
    if (ok) {
      // Replace the name by the array.
      memmove(resources->data + at, resources->data + at + name_length,
              resources->length - at - name_length + 1);
      resources->length -= name_length;
      ok = pdw_text_insert(ctx, resources, at, replacement.data, replacement.length);
    }
    pdw_text_free(ctx, &names);
    pdw_text_free(ctx, &name);
    pdw_text_free(ctx, &replacement);
    return ok;
  }
  if (*value >= '0' && *value <= '9') {
    // A reference: the referenced array is written again as a new version
    // of its object; the resource text stays as it is.
    PdwText object;
    pdw_text_init(&object);
    int ok = pdw_get_dict_entry_value(ctx, resources->data, "/ProcSet", &object);
    if (ok) {
      const char* c = object.data;
      int32_t number = (int32_t)pdw_scan_int(&c);
      const char* open = strchr(object.data, '[');
      const char* close = strrchr(object.data, ']');
      if (!open || !close || close < open) {
        ok = 0;
      } else {
        PdwText names;
        pdw_text_init(&names);
        ok = pdw_missing_procsets(ctx, object.data, &names) &&
             pdw_text_insert(ctx, &object, (size_t)(close - object.data), names.data, names.length);
        pdw_text_free(ctx, &names);
        if (ok && number > 0 &&
            pdw_set_old_object_entry(ctx, number, pdw_output_offset(ctx), 0,
                                     PDW_OLD_ENTRY_REWRITE)) {
          pdw_write_bytes(ctx, object.data, object.length);
          pdw_write_char(ctx, ' ');
        } else {
          ok = 0;
        }
      }
    }
    pdw_text_free(ctx, &object);
    return ok;
  }
  return 0;
}
