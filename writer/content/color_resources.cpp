// Resource entries of the colour spaces and patterns used on a page: the
// /ColorSpace and /Pattern dictionaries of a new page's resources, and
// their merge into the resources of an existing page held as text.
#include <string.h>

#include "writer/core/context.h"

// Count, used flag and object number of entry i of either table.
static int32_t pdw_color_entry_count(const PdwContext* ctx, int pattern) {
  const PdwColorTables* t = &ctx->colors;
  if (pattern) return t->patterns ? t->pattern_count : 0;
  return t->spaces ? t->space_count : 0;
}
static int32_t* pdw_color_entry_used(PdwContext* ctx, int pattern, int32_t i) {
  return pattern ? &ctx->colors.patterns[i].used : &ctx->colors.spaces[i].used;
}
static int32_t pdw_color_entry_number(const PdwContext* ctx, int pattern, int32_t i) {
  return pattern ? ctx->colors.patterns[i].number : ctx->colors.spaces[i].number;
}

int32_t pdw_append_used_color_entries(PdwContext* ctx, int pattern, PdwText* text,
                                      const char* skip) {
  const char* tag = ctx->doc_layer.resource_tag;
  int32_t appended = 0;
  int32_t count = pdw_color_entry_count(ctx, pattern);
  for (int32_t i = 0; i < count; i++) {
    if (!*pdw_color_entry_used(ctx, pattern, i)) continue;
    char name[32];
    pdw_format(ctx, name, sizeof name, pattern ? "/P%s%d" : "/CS%s%d", tag, i);
    if (skip && pdw_has_name(skip, name)) continue;
    int32_t number = pdw_color_entry_number(ctx, pattern, i) + ctx->existing.base;
    if (!pdw_text_printf(ctx, text, "%s %d 0 R ", name, number)) return -1;
    appended++;
  }
  return appended;
}

void pdw_clear_used_color_entries(PdwContext* ctx, int pattern) {
  int32_t count = pdw_color_entry_count(ctx, pattern);
  for (int32_t i = 0; i < count; i++) *pdw_color_entry_used(ctx, pattern, i) = 0;
}

static const char* pdw_color_resource_key(int pattern) {
  return pattern ? "/Pattern" : "/ColorSpace";
}

// Writes the resource dictionary of the entries used on the page, and
// clears their flags; nothing when no entry is used.
static void pdw_write_color_resources(PdwContext* ctx, int pattern) {
  if (!pdw_context_valid(ctx)) return;
  PdwText entries;
  pdw_text_init(&entries);
  if (pdw_append_used_color_entries(ctx, pattern, &entries, NULL) > 0) {
    pdw_write_string(ctx, pdw_color_resource_key(pattern));
    pdw_write_string(ctx, " <<");
    pdw_write_bytes(ctx, entries.data, entries.length);
    pdw_write_string(ctx, ">> ");
    pdw_clear_used_color_entries(ctx, pattern);
  }
  pdw_text_free(ctx, &entries);
}

void pdw_write_colorspace_resource_dict(PdwContext* ctx) {
  pdw_write_color_resources(ctx, 0);
}

void pdw_write_pattern_resources(PdwContext* ctx) {
  pdw_write_color_resources(ctx, 1);
}

// Inserts the used entries that the dictionary opened at text[open] does
// not hold yet before its matching ">>" (strings and nested dictionaries
// are skipped whole). The flags stay set. Result 1, or 0 when the
// dictionary does not close or the text could not grow.
static int pdw_insert_color_entries(PdwContext* ctx, int pattern, PdwText* text, size_t open) {
  const char* end = NULL;
  if (!pdw_find_matching_close(text->data + open, "<<", ">>", &end)) return 0;
  size_t close = (size_t)(end - text->data) - 2;
  PdwText dict;
  PdwText entries;
  pdw_text_init(&dict);
  pdw_text_init(&entries);
  int ok = pdw_text_append(ctx, &dict, text->data + open, close - open) &&
           pdw_text_append_str(ctx, &entries, " ") &&
           pdw_append_used_color_entries(ctx, pattern, &entries, dict.data) >= 0 &&
           pdw_text_insert(ctx, text, close, entries.data, entries.length);
  pdw_text_free(ctx, &dict);
  pdw_text_free(ctx, &entries);
  return ok;
}

// 1 when some entry of the table is used on the page.
static int pdw_any_color_entry_used(PdwContext* ctx, int pattern) {
  int32_t count = pdw_color_entry_count(ctx, pattern);
  for (int32_t i = 0; i < count; i++)
    if (*pdw_color_entry_used(ctx, pattern, i)) return 1;
  return 0;
}

static int pdw_merge_color_dict_entries(PdwContext* ctx, int pattern, PdwText* dict) {
  if (!pdw_context_valid(ctx) || !dict || !dict->data) return 0;
  if (!pdw_any_color_entry_used(ctx, pattern)) return 1;
  const char* open = strstr(dict->data, "<<");
  if (!open || !pdw_insert_color_entries(ctx, pattern, dict, (size_t)(open - dict->data))) return 0;
  pdw_clear_used_color_entries(ctx, pattern);
  return 1;
}

int pdw_merge_colorspace_dict_entries(PdwContext* ctx, PdwText* dict) {
  return pdw_merge_color_dict_entries(ctx, 0, dict);
}

int pdw_merge_pattern_dict_entries(PdwContext* ctx, PdwText* dict) {
  return pdw_merge_color_dict_entries(ctx, 1, dict);
}

// The dictionary that a reference of the resources names, read from the
// existing file, gets the entries and is written again as a new version of
// its object; the resources text stays as it is.
static int pdw_merge_indirect_color_dict(PdwContext* ctx, int pattern, const PdwText* resources) {
  PdwText object;
  pdw_text_init(&object);
  int ok = pdw_get_dict_entry_value(ctx, resources->data, pdw_color_resource_key(pattern), &object);
  const char* at = object.data;
  int32_t number = ok ? (int32_t)pdw_scan_int(&at) : 0;
  const char* open = ok ? strstr(object.data, "<<") : NULL;
  ok = number > 0 && open &&
       pdw_insert_color_entries(ctx, pattern, &object, (size_t)(open - object.data)) &&
       pdw_set_old_object_entry(ctx, number, pdw_output_offset(ctx), 0, PDW_OLD_ENTRY_REWRITE);
  if (ok) {
    pdw_write_bytes(ctx, object.data, object.length);
    pdw_write_char(ctx, ' ');
    pdw_clear_used_color_entries(ctx, pattern);
  } else {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot read the %s dictionary",
                     pdw_color_resource_key(pattern));
  }
  pdw_text_free(ctx, &object);
  return ok;
}

// Merges the used entries into the resources: into the inline dictionary
// of the key, into the indirect one, or as a new dictionary of the key.
static int pdw_merge_color_resources(PdwContext* ctx, int pattern, PdwText* resources) {
  if (!pdw_context_valid(ctx) || !resources || !resources->data) return 0;
  if (!pdw_any_color_entry_used(ctx, pattern)) return 1;
  const char* key = pdw_color_resource_key(pattern);
  const char* value = pdw_find_dict_value(resources->data, key);
  if (!value) {
    const char* open = strstr(resources->data, "<<");
    if (!open) return 0;
    PdwText entry;
    pdw_text_init(&entry);
    int ok = pdw_text_append_str(ctx, &entry, key) && pdw_text_append_str(ctx, &entry, " << ") &&
             pdw_append_used_color_entries(ctx, pattern, &entry, NULL) >= 0 &&
             pdw_text_append_str(ctx, &entry, " >> ") &&
             pdw_text_insert(ctx, resources, (size_t)(open - resources->data) + 2, entry.data,
                             entry.length);
    pdw_text_free(ctx, &entry);
    if (ok) pdw_clear_used_color_entries(ctx, pattern);
    return ok;
  }
  if (value[0] == '<' && value[1] == '<') {
    if (!pdw_insert_color_entries(ctx, pattern, resources, (size_t)(value - resources->data)))
      return 0;
    pdw_clear_used_color_entries(ctx, pattern);
    return 1;
  }
  if (*value >= '0' && *value <= '9') return pdw_merge_indirect_color_dict(ctx, pattern, resources);
  pdw_signal_error(ctx, PDW_ERR_IO, "%s is no dictionary", key);
  return 0;
}

int pdw_merge_colorspace_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_color_resources(ctx, 0, resources);
}

int pdw_merge_pattern_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_color_resources(ctx, 1, resources);
}
