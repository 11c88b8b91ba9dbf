// Entries of an existing page's resource dictionary held as text: looking
// up a key's value, and adding the page's procedure sets to it.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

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
  PdwSyntaxEntry entry;
  if (!pdw_dict_get(dict, key, &entry)) return 0;
  int32_t number = 0;
  if (entry.kind == PDW_SYNTAX_REFERENCE &&
      pdw_syntax_reference(entry.value, entry.value_end, &number, NULL, NULL)) {
    // "n g R": the object is read from the existing file.
    return pdw_read_existing_object(ctx, number, value) ? 1 : 0;
  }
  return pdw_text_append(ctx, value, entry.value, (size_t)(entry.value_end - entry.value));
}

static const char* const kProcsetNames[4] = {"/ImageB", "/ImageC", "/ImageI", "/Text"};

int pdw_has_name(const char* text, const char* name) {
  return pdw_syntax_has_name(text, text + strlen(text), name);
}

namespace {

// The flagged names missing from text[..end), each preceded by a blank.
int missing_procsets(PdwContext* ctx, const char* text, const char* end, PdwText* names) {
  for (int i = 0; i < 4; i++) {
    if (!(ctx->page.procset & (1 << i)) || pdw_syntax_has_name(text, end, kProcsetNames[i]))
      continue;
    pdw_text_append_str(ctx, names, " ");
    pdw_text_append_str(ctx, names, kProcsetNames[i]);
  }
  return !names->failed;
}

}  // namespace

// Adds the missing names before the "]" of the first array in text (an
// array, or an object's text holding one).
int pdw_merge_procset_array(PdwContext* ctx, PdwText* array) {
  if (!pdw_context_valid(ctx) || !array || !array->data) return 0;
  const char* open = strchr(array->data, '[');
  if (!open) return 0;
  PdwText names;
  pdw_text_init(&names);
  int ok = missing_procsets(ctx, array->data, array->data + array->length, &names);
  if (ok && names.length) {
    ok = pdw_text_extend_container(ctx, array, (size_t)(open - array->data), names.data,
                                   names.length);
  }
  pdw_text_free(ctx, &names);
  return ok;
}

int pdw_merge_procset(PdwContext* ctx, PdwText* resources) {
  if (!pdw_context_valid(ctx) || !resources || !resources->data) return 0;
  PdwSyntaxEntry entry;
  PdwText text;
  pdw_text_init(&text);
  int ok = 0;
  if (!pdw_dict_get(resources->data, "/ProcSet", &entry)) {
    // No entry: one right after the dictionary's "<<".
    ok = pdw_dict_append_key(ctx, &text, "/ProcSet", 0) &&
         pdw_text_append_str(ctx, &text, "[/PDF") && missing_procsets(ctx, "", "", &text) &&
         pdw_text_append_str(ctx, &text, "] ") &&
         pdw_dict_insert(ctx, resources, PDW_DICT_FIRST, text.data, text.length);
  } else if (entry.kind == PDW_SYNTAX_ARRAY) {
    ok = missing_procsets(ctx, entry.value, entry.value_end, &text) &&
         (!text.length || pdw_dict_extend(ctx, resources, "/ProcSet", text.data, text.length));
  } else if (entry.kind == PDW_SYNTAX_NAME) {
    // A single name becomes an array with the missing names.
    ok = pdw_text_append_str(ctx, &text, "[") &&
         pdw_text_append(ctx, &text, entry.value, (size_t)(entry.value_end - entry.value)) &&
         missing_procsets(ctx, entry.value, entry.value_end, &text) &&
         pdw_text_append_str(ctx, &text, " ] ") &&
         pdw_dict_replace(ctx, resources, "/ProcSet", text.data, text.length);
  } else if (entry.kind == PDW_SYNTAX_REFERENCE) {
    // The referenced array is written again as a new version of its
    // object; the resource text stays as it is.
    int32_t number = 0, generation = 0;
    ok = pdw_syntax_reference(entry.value, entry.value_end, &number, &generation, NULL) &&
         number > 0 && pdw_get_dict_entry_value(ctx, resources->data, "/ProcSet", &text) &&
         pdw_merge_procset_array(ctx, &text) && pdw_text_append_str(ctx, &text, " ") &&
         pdw_write_old_object(ctx, number, generation, text.data, text.length);
  }
  pdw_text_free(ctx, &text);
  return ok;
}
