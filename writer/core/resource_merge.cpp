// Resource entries that a concern lists for the open page (colour spaces,
// patterns, XObjects, ...), written as a new page's resource dictionary or
// merged into the resources of an existing page held as text: into the
// inline dictionary of the key, into the indirect one (written again as a
// new version of its object), or as a new dictionary of the key.
#include <string.h>

#include "writer/core/context.h"

namespace {

// 1 when the kind has flagged entries; -1 when that could not be learnt.
int resource_entries_flagged(PdwContext* ctx, const PdwResourceEntries* kind) {
  PdwText probe;
  pdw_text_init(&probe);
  int32_t count = kind->append(ctx, &probe, NULL);
  pdw_text_free(ctx, &probe);
  return count < 0 ? -1 : count > 0;
}

}  // namespace

void pdw_write_resource_entries(PdwContext* ctx, const PdwResourceEntries* kind) {
  if (!pdw_context_valid(ctx)) return;
  PdwText entries;
  pdw_text_init(&entries);
  int32_t count = kind->append(ctx, &entries, NULL);
  // Without them the page's content would name resources it lacks.
  if (count < 0) pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for the page's resources");
  if (count > 0) {
    pdw_write_string(ctx, kind->key);
    pdw_write_string(ctx, " <<");
    pdw_write_bytes(ctx, entries.data, entries.length);
    pdw_write_string(ctx, ">> ");
    kind->clear(ctx);
  }
  pdw_text_free(ctx, &entries);
}

namespace {

// Inserts the flagged entries that the dictionary opened at text[open] does
// not hold yet before its matching ">>" (strings and nested dictionaries
// are skipped whole). The flags stay set. Result 1, or 0 when the
// dictionary does not close or the text could not grow.
int insert_resource_entries(PdwContext* ctx, const PdwResourceEntries* kind, PdwText* text,
                            size_t open) {
  const char* start = NULL;
  int found = 0;
  const char* after =
      pdw_syntax_value(text->data + open, text->data + text->length, &start, &found);
  if (!after || found != PDW_SYNTAX_DICTIONARY) return 0;
  PdwText dict;
  PdwText entries;
  pdw_text_init(&dict);
  pdw_text_init(&entries);
  int ok = pdw_text_append(ctx, &dict, start, (size_t)(after - 2 - start)) &&
           pdw_text_append_str(ctx, &entries, " ") && kind->append(ctx, &entries, dict.data) >= 0 &&
           pdw_text_extend_container(ctx, text, open, entries.data, entries.length);
  pdw_text_free(ctx, &dict);
  pdw_text_free(ctx, &entries);
  return ok;
}

}  // namespace

int pdw_merge_resource_dict_entries(PdwContext* ctx, const PdwResourceEntries* kind,
                                    PdwText* dict) {
  if (!pdw_context_valid(ctx) || !dict || !dict->data) return 0;
  int flagged = resource_entries_flagged(ctx, kind);
  if (flagged <= 0) return flagged == 0;
  size_t open = 0, close = 0;
  if (!pdw_dict_bounds(dict->data, &open, &close) ||
      !insert_resource_entries(ctx, kind, dict, open)) {
    return 0;
  }
  kind->clear(ctx);
  return 1;
}

namespace {

// The dictionary that a reference of the resources names, read from the
// existing file, gets the entries and is written again as a new version of
// its object; the resources text stays as it is.
int merge_indirect_resource_dict(PdwContext* ctx, const PdwResourceEntries* kind,
                                 const PdwText* resources, int32_t number) {
  uint32_t mark = pdw_memory_mark(ctx);
  PdwText object;
  pdw_text_init(&object);
  size_t open = 0, close = 0;
  int ok = number > 0 && pdw_get_dict_entry_value(ctx, resources->data, kind->key, &object) &&
           pdw_dict_bounds(object.data, &open, &close) &&
           insert_resource_entries(ctx, kind, &object, open);
  if (ok) {
    ok = pdw_enter_old_object(ctx, number, pdw_output_offset(ctx), 0, PDW_OLD_ENTRY_REWRITE);
    if (ok) {
      pdw_write_bytes(ctx, object.data, object.length);
      pdw_write_char(ctx, ' ');
      kind->clear(ctx);
    }
  } else if (!pdw_output_fail_refused(ctx, mark, "no memory for the page's resources")) {
    // Memory refused fails the output (the page's content would name
    // resources that it lacks); a dictionary that cannot be read is told.
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot read the %s dictionary", kind->key);
  }
  pdw_text_free(ctx, &object);
  return ok;
}

}  // namespace

int pdw_merge_resource_entries(PdwContext* ctx, const PdwResourceEntries* kind,
                               PdwText* resources) {
  if (!pdw_context_valid(ctx) || !resources || !resources->data) return 0;
  int flagged = resource_entries_flagged(ctx, kind);
  if (flagged <= 0) return flagged == 0;
  PdwSyntaxEntry value;
  if (!pdw_dict_get(resources->data, kind->key, &value)) {
    // No entry: a new dictionary right after the resources' "<<".
    PdwText entry;
    pdw_text_init(&entry);
    int ok = pdw_dict_append_key(ctx, &entry, kind->key, 0) &&
             pdw_text_append_str(ctx, &entry, "<< ") && kind->append(ctx, &entry, NULL) >= 0 &&
             pdw_text_append_str(ctx, &entry, " >> ") &&
             pdw_dict_insert(ctx, resources, PDW_DICT_FIRST, entry.data, entry.length);
    pdw_text_free(ctx, &entry);
    if (ok) kind->clear(ctx);
    return ok;
  }
  if (value.kind == PDW_SYNTAX_DICTIONARY) {
    if (!insert_resource_entries(ctx, kind, resources, (size_t)(value.value - resources->data)))
      return 0;
    kind->clear(ctx);
    return 1;
  }
  int32_t number = 0;
  if (value.kind == PDW_SYNTAX_REFERENCE &&
      pdw_syntax_reference(value.value, value.value_end, &number, NULL, NULL)) {
    return merge_indirect_resource_dict(ctx, kind, resources, number);
  }
  pdw_signal_error(ctx, PDW_ERR_IO, "%s is no dictionary", kind->key);
  return 0;
}

int pdw_merge_drawn_resources(PdwContext* ctx, PdwText* resources) {
  int ok = pdw_merge_procset(ctx, resources);
  ok = pdw_merge_font_resources(ctx, resources) && ok;
  ok = pdw_merge_colorspace_resources(ctx, resources) && ok;
  ok = pdw_merge_pattern_resources(ctx, resources) && ok;
  ok = pdw_merge_xobject_resources(ctx, resources) && ok;
  return ok;
}
