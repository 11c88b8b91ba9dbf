// Finding fonts by name and encoding: the encoding (a slot, a font's own
// encoding, a CMap of a CID-keyed font or an encoding file), the table's
// entries, and the metrics sources in their order; and installed fonts by
// name alone.
#include <string.h>

#include "platform/code_page.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// CID-keyed fonts need PDF 1.3 or later.
#define PDW_CID_FONT_MIN_VERSION 13

namespace {

// The metrics sources.
int source_core(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding, int32_t,
                int, const char**) {
  return pdw_load_core_font_metrics(ctx, entry, name, encoding);
}

int source_afm(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding, int32_t,
               int load, const char** file) {
  const char* path = pdw_lookup_resource(ctx, PDW_RESOURCE_AFM, name, load);
  if (!path || !pdw_load_afm_font(ctx, entry, name, encoding, path)) return 0;
  *file = path;
  return 1;
}

int source_pfm(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding, int32_t,
               int load, const char** file) {
  const char* path = pdw_lookup_resource(ctx, PDW_RESOURCE_PFM, name, load);
  if (!path || !pdw_load_pfm_font(ctx, entry, name, encoding, path)) return 0;
  *file = path;
  return 1;
}

int source_installed(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding,
                     int32_t embed, int, const char**) {
  return pdw_load_truetype_font(ctx, entry, name, encoding, NULL, embed);
}

int source_font_file(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding,
                     int32_t embed, int load, const char** file) {
  const char* path = pdw_lookup_resource(ctx, PDW_RESOURCE_OUTLINE, name, load);
  if (!path || !pdw_load_truetype_font(ctx, entry, name, encoding, path, embed)) return 0;
  *file = path;
  return 1;
}

// The sources in the order they are tried: the built-in metrics, then the
// metrics files and TrueType fonts already known, then the same after the
// resource configuration was read.
struct PdwFontSource {
  PdwFontSourceFn load;
  int config;  // 1: the resource configuration may be read
};
const PdwFontSource kFontSources[] = {
    {source_core, 0},      {source_afm, 0}, {source_pfm, 0}, {source_installed, 0},
    {source_font_file, 0}, {source_afm, 1}, {source_pfm, 1}, {source_font_file, 1},
};
// A TrueType font shown through two-byte codes comes from these alone.
const PdwFontSource kTrueTypeSources[] = {
    {source_installed, 0}, {source_font_file, 0}, {source_font_file, 1}};

// The slot whose encoding has that name (slots searched up to the first
// empty one), or -1.
int32_t find_encoding_slot(PdwContext* ctx, const char* name) {
  for (int32_t i = 0; i < PDW_ENCODING_SLOTS && ctx->encodings.slots[i]; i++)
    if (strcmp(ctx->encodings.slots[i]->name, name) == 0) return i;
  return -1;
}

// The version a CID-keyed font with that predefined CMap needs: PDF 1.3,
// or the CMap's own when that is later.
int32_t cid_font_version(const PdwCMapRow* cmap) {
  return cmap->min_version > PDW_CID_FONT_MIN_VERSION ? cmap->min_version
                                                      : PDW_CID_FONT_MIN_VERSION;
}

// The encoding index for an encoding name: a slot (loading an encoding file
// when needed) or the font's own encoding; PDW_ENCODING_LOAD_FAILED when it
// cannot be had. A predefined CMap gives the index of the CID-keyed font in
// *cid_font instead (-1 when it fails).
int32_t resolve_encoding(PdwContext* ctx, const char* name, const char* encoding_name,
                         int* cid_font) {
  *cid_font = -2;
  if (strcmp(encoding_name, PDW_ENCODING_BUILTIN_KEYWORD) == 0) return PDW_FONT_ENCODING_BUILTIN;
  if (strcmp(encoding_name, PDW_ENCODING_ALIAS) == 0) encoding_name = PDW_ENCODING_ALIAS_NAME;
  int32_t slot = find_encoding_slot(ctx, encoding_name);
  if (slot >= 0) return slot;
  // The system code page's encoding is built from its characters; a code
  // page that text cannot be drawn in is refused. Memory that the name's
  // copy cannot have fails the encoding (the caller reports it).
  int system = 0;
  if (!pdw_run_allocating(ctx, [&] { system = system_code_page() == encoding_name; }))
    return PDW_ENCODING_LOAD_FAILED;
  if (system) {
    if (code_page_keeps_ascii(encoding_name) == 0) {
      pdw_signal_error(ctx, PDW_ERR_STATE,
                       "code page %s is not an 8-bit code page that keeps ASCII", encoding_name);
      return PDW_ENCODING_LOAD_FAILED;
    }
    slot = pdw_code_page_encoding(ctx, encoding_name);
    if (slot >= 0) return slot;
  }
  const PdwCMapRow* cmap = pdw_find_cmap(encoding_name);
  if (cmap && !pdw_need_version(ctx, cid_font_version(cmap), name)) {
    // Refused before any entry or object number is made.
    *cid_font = -1;
    return PDW_ENCODING_LOAD_FAILED;
  }
  int index = pdw_find_cid_font(ctx, name, encoding_name);
  if (index >= 0) {
    *cid_font = index;
    return PDW_FONT_ENCODING_CID;
  }
  uint32_t mark = pdw_memory_mark(ctx);
  const char* path = pdw_lookup_resource(ctx, PDW_RESOURCE_ENCODING, encoding_name, 1);
  if (!path) {
    if (!pdw_report_refused_memory(ctx, mark, "no memory for the encoding %s", encoding_name))
      pdw_signal_error(ctx, PDW_ERR_STATE, "encoding %s not found", encoding_name);
    return PDW_ENCODING_LOAD_FAILED;
  }
  return pdw_load_encoding_file(ctx, path, encoding_name);
}

// Reports memory that cannot be had for the font. Result 0.
int no_memory_for_font(PdwContext* ctx, const char* name) {
  pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the font %s", name);
  return 0;
}

// A copy of name cut right after "MM" when it names a multiple master
// instance (*cut 1), else a plain copy; null without memory.
char* lookup_name(PdwContext* ctx, const char* name, int* cut) {
  char* copy = pdw_strdup_bytes(ctx, name);
  char* marker = copy ? strstr(copy, PDW_MULTIPLE_MASTER_MARKER) : NULL;
  *cut = marker != NULL;
  if (marker) marker[2] = 0;
  return copy;
}

// The entry's name becomes a copy of the name asked for. Result 1, or 0
// without memory (reported).
int rename_entry(PdwContext* ctx, PdwFontEntry* entry, const char* name) {
  char* copy = pdw_strdup_bytes(ctx, name);
  if (!copy) return no_memory_for_font(ctx, name);
  pdw_free(ctx, entry->name);
  entry->name = copy;
  return 1;
}

// The file whose bytes are embedded: the font file a TrueType source read,
// none for an installed font (its data is held), else the font program
// that the font-outline category names. Result 1, or 0 (reported) when
// there is neither a file nor font data, or no memory for the file's name.
int choose_font_file(PdwContext* ctx, PdwFontEntry* entry, const char* name, const char* file) {
  if (entry->type < PDW_FONT_TYPE1 || entry->type > PDW_FONT_MULTIPLE_MASTER) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "font %s cannot be embedded", name);
    return 0;
  }
  const char* path = NULL;
  if (entry->font_data)
    path = file;
  else
    path = pdw_lookup_resource(ctx, PDW_RESOURCE_OUTLINE, name, 1);
  if (path && !(entry->font_file = pdw_strdup_bytes(ctx, path)))
    return no_memory_for_font(ctx, name);
  if (!entry->font_file && !entry->font_data) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "no font program for %s", name);
    return 0;
  }
  return 1;
}

// The document's version rises to what the loaded entry's objects need;
// 0 when the header can no longer say it (reported).
int claim_font_version(PdwContext* ctx, const PdwFontEntry* entry, const char* name,
                       int32_t embed) {
  return pdw_need_version(ctx, pdw_font_entry_version(entry, embed), name);
}

// Loads the font into the next slot of the table (already grown) from the
// first of count sources that has it. Result 1 when the entry was filled,
// its object number reserved and counted.
int load_font_entry(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding,
                    int32_t embed, const PdwFontSource* sources, size_t count) {
  uint32_t mark = pdw_memory_mark(ctx);
  int cut = 0;
  char* lookup = lookup_name(ctx, name, &cut);
  if (!lookup) return no_memory_for_font(ctx, name);
  if (cut && embed) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "multiple master instance %s cannot be embedded", name);
    pdw_free(ctx, lookup);
    return 0;
  }
  const char* file = NULL;
  int found = 0;
  // A source that ran out of memory may have had the font: the search
  // stops there.
  for (size_t i = 0; i < count && !found && !pdw_memory_refused_since(ctx, mark); i++) {
    file = NULL;
    found = sources[i].load(ctx, entry, lookup, encoding, embed, sources[i].config, &file);
    if (!found) pdw_free_font_entry(ctx, entry);
  }
  pdw_free(ctx, lookup);
  if (!found) {
    if (!pdw_report_refused_memory(ctx, mark, "no memory for the font %s", name))
      pdw_signal_error(ctx, PDW_ERR_STATE, "%s", name);
    return 0;
  }
  int ok = (!cut && entry->name) || rename_entry(ctx, entry, name);
  pdw_free(ctx, entry->font_file);
  entry->font_file = NULL;
  if (ok && embed) ok = choose_font_file(ctx, entry, name, file);
  if (ok) ok = claim_font_version(ctx, entry, name, embed);
  if (ok) ok = (entry->object_number = (uint32_t)pdw_new_object_number(ctx)) != 0;
  if (!ok) {
    pdw_free_font_entry(ctx, entry);
    return 0;
  }
  entry->embed = embed;
  return 1;
}

// The entry with that name in that encoding, else one loaded into the next
// slot from the sources; -1 when none has the font.
int find_font_in(PdwContext* ctx, const char* name, int32_t encoding, int32_t embed,
                 const PdwFontSource* sources, size_t count) {
  PdwFontTable* table = &ctx->fonts;
  for (int32_t i = 0; i < table->count; i++)
    if (table->entries[i].encoding == encoding && strcmp(table->entries[i].name, name) == 0)
      return i;
  if (!pdw_grow_font_table(ctx)) return -1;
  if (!load_font_entry(ctx, &table->entries[table->count], name, encoding, embed, sources, count))
    return -1;
  return table->count++;
}

}  // namespace

int pdw_find_font(PdwContext* ctx, const char* name, const char* encoding_name, int32_t embed) {
  if (!pdw_context_valid(ctx)) return -1;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_find_font");
  if (!name || !*name || !encoding_name || !*encoding_name || (embed != 0 && embed != 1)) return -1;
  PdwFontTable* table = &ctx->fonts;
  if (!table->entries) return -1;
  uint32_t mark = pdw_memory_mark(ctx);
  // Identity-H with embedding asks for a font file shown through two-byte
  // codes; a name without a font file is a CID-keyed font as below.
  if (embed && strcmp(encoding_name, PDW_ENCODING_IDENTITY_NAME) == 0 &&
      pdw_lookup_resource(ctx, PDW_RESOURCE_OUTLINE, name, 1)) {
    int index = find_font_in(ctx, name, PDW_FONT_ENCODING_IDENTITY, 1, kTrueTypeSources,
                             sizeof kTrueTypeSources / sizeof kTrueTypeSources[0]);
    if (index >= 0) return index;
  }
  // Memory refused while the font file was looked for or loaded: another
  // kind of font would stand in for it.
  if (pdw_report_refused_memory(ctx, mark, "no memory for the font %s", name)) return -1;
  int cid_font;
  int32_t encoding = resolve_encoding(ctx, name, encoding_name, &cid_font);
  if (cid_font != -2 || encoding == PDW_ENCODING_LOAD_FAILED) {
    int index = cid_font != -2 ? cid_font : -1;
    if (index < 0) pdw_report_refused_memory(ctx, mark, "no memory for the font %s", name);
    return index;
  }
  return find_font_in(ctx, name, encoding, embed, kFontSources,
                      sizeof kFontSources / sizeof kFontSources[0]);
}

namespace {

// What an embedded installed font adds to its entry: the used-glyph set.
// Every installed font gets its table of used code pairs. Result 1, or 0
// without memory (reported).
int add_installed_font_sets(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t embed) {
  if (embed) {
    entry->used_glyphs = (unsigned char*)pdw_alloc(ctx, (PDW_FONT_GLYPH_BITS + 7) / 8);
    if (!entry->used_glyphs) return no_memory_for_font(ctx, name);
  }
  entry->pairs = (int32_t*)pdw_alloc_array(ctx, PDW_FONT_PAIR_CAPACITY, 2 * sizeof(int32_t));
  if (!entry->pairs) return no_memory_for_font(ctx, name);
  entry->pair_capacity = PDW_FONT_PAIR_CAPACITY;
  entry->pair_count = 0;
  return 1;
}

// Fills the next slot (already grown) with an installed font. Result 1 when
// the entry was filled and its object number reserved.
int load_installed_entry(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t embed) {
  uint32_t mark = pdw_memory_mark(ctx);
  int cut = 0;
  char* lookup = lookup_name(ctx, name, &cut);
  if (!lookup) return no_memory_for_font(ctx, name);
  int ok = !(cut && embed) && pdw_load_installed_font(ctx, entry, lookup, embed);
  pdw_free(ctx, lookup);
  if (!ok) {
    if (!pdw_report_refused_memory(ctx, mark, "no memory for the font %s", name))
      pdw_signal_error(ctx, PDW_ERR_STATE, "%s", name);
    return 0;
  }
  pdw_free(ctx, entry->font_file);
  entry->font_file = NULL;
  if (cut || !entry->name) ok = rename_entry(ctx, entry, name);
  if (ok && embed && (entry->type < PDW_FONT_TYPE1 || entry->type > PDW_FONT_MULTIPLE_MASTER)) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "font %s cannot be embedded", name);
    ok = 0;
  }
  ok = ok && add_installed_font_sets(ctx, entry, name, embed) &&
       claim_font_version(ctx, entry, name, embed);
  if (ok) ok = (entry->object_number = (uint32_t)pdw_new_object_number(ctx)) != 0;
  if (ok) entry->embed = embed;
  return ok;
}

}  // namespace

// The entry of an installed font, found by name alone or loaded.
int pdw_load_system_font(PdwContext* ctx, const char* name, int32_t embed) {
  if (!pdw_context_valid(ctx)) return -1;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_load_system_font");
  PdwFontTable* table = &ctx->fonts;
  if (!name || !*name || (embed != 0 && embed != 1) || !table->entries) return -1;
  for (int32_t i = 0; i < table->count; i++)
    if (strcmp(table->entries[i].name, name) == 0) return i;
  if (!pdw_grow_font_table(ctx)) return -1;
  PdwFontEntry* entry = &table->entries[table->count];
  if (!load_installed_entry(ctx, entry, name, embed)) {
    pdw_free_font_entry(ctx, entry);
    return -1;
  }
  return table->count++;
}
