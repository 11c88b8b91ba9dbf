// Resource entries of the colour spaces and patterns used on a page: the
// /ColorSpace and /Pattern dictionaries of a new page's resources, and
// their merge into the resources of an existing page held as text.
#include "writer/core/context.h"

namespace {

// Count, used flag and object number of entry i of either table.
int32_t color_entry_count(const PdwContext* ctx, int pattern) {
  // The count is 0 while a table has no storage, so the loops that go through entries never index
  // a null table.
  const PdwColorTables* t = &ctx->colors;
  if (pattern) return t->patterns ? t->pattern_count : 0;
  return t->spaces ? t->space_count : 0;
}
int32_t* color_entry_used(PdwContext* ctx, int pattern, int32_t i) {
  return pattern ? &ctx->colors.patterns[i].used : &ctx->colors.spaces[i].used;
}
int32_t color_entry_number(const PdwContext* ctx, int pattern, int32_t i) {
  return pattern ? ctx->colors.patterns[i].number : ctx->colors.spaces[i].number;
}

}  // namespace

// Appends "name number 0 R " for each used entry of one table, named /CS<tag>i or /P<tag>i, and
// skips names that pdw_has_name finds in skip. It returns how many were appended, or -1 when the
// text cannot take more, with earlier entries left in place.
int32_t pdw_append_used_color_entries(PdwContext* ctx, int pattern, PdwText* text,
                                      const char* skip) {
  const char* tag = ctx->doc_layer.resource_tag;
  int32_t appended = 0;
  int32_t count = color_entry_count(ctx, pattern);
  for (int32_t i = 0; i < count; i++) {
    if (!*color_entry_used(ctx, pattern, i)) continue;
    char name[32];
    pdw_format(ctx, name, sizeof name, pattern ? "/P%s%d" : "/CS%s%d", tag, i);
    if (skip && pdw_has_name(skip, name)) continue;
    // The stored number is offset by existing.base. With tag "A", colour-space entry 2 used,
    // number 7 and base 100, the text gets "/CSA2 107 0 R ".
    int32_t number = color_entry_number(ctx, pattern, i) + ctx->existing.base;
    if (!pdw_text_printf(ctx, text, "%s %d 0 R ", name, number)) return -1;
    appended++;
  }
  return appended;
}

// Only the used flags are cleared; entries, names and object numbers stay, so a later page can
// mark them again.
void pdw_clear_used_color_entries(PdwContext* ctx, int pattern) {
  int32_t count = color_entry_count(ctx, pattern);
  for (int32_t i = 0; i < count; i++) *color_entry_used(ctx, pattern, i) = 0;
}

namespace {

// The colour-space (pattern 0) and pattern tables as kinds of resource
// entries.
int32_t append_used_spaces(PdwContext* ctx, PdwText* text, const char* skip) {
  return pdw_append_used_color_entries(ctx, 0, text, skip);
}
int32_t append_used_patterns(PdwContext* ctx, PdwText* text, const char* skip) {
  return pdw_append_used_color_entries(ctx, 1, text, skip);
}
void clear_used_spaces(PdwContext* ctx) {
  pdw_clear_used_color_entries(ctx, 0);
}
void clear_used_patterns(PdwContext* ctx) {
  pdw_clear_used_color_entries(ctx, 1);
}

}  // namespace
// Each descriptor pairs a dictionary key with the append and clear functions of its table, and the
// shared writers and mergers below take it as their only table-specific input.
static const PdwResourceEntries kColorSpaceEntries = {"/ColorSpace", append_used_spaces,
                                                      clear_used_spaces};
static const PdwResourceEntries kPatternEntries = {"/Pattern", append_used_patterns,
                                                   clear_used_patterns};

void pdw_write_colorspace_resource_dict(PdwContext* ctx) {
  pdw_write_resource_entries(ctx, &kColorSpaceEntries);
}

void pdw_write_pattern_resources(PdwContext* ctx) {
  pdw_write_resource_entries(ctx, &kPatternEntries);
}

int pdw_merge_colorspace_dict_entries(PdwContext* ctx, PdwText* dict) {
  return pdw_merge_resource_dict_entries(ctx, &kColorSpaceEntries, dict);
}

int pdw_merge_pattern_dict_entries(PdwContext* ctx, PdwText* dict) {
  return pdw_merge_resource_dict_entries(ctx, &kPatternEntries, dict);
}

int pdw_merge_colorspace_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_resource_entries(ctx, &kColorSpaceEntries, resources);
}

int pdw_merge_pattern_resources(PdwContext* ctx, PdwText* resources) {
  return pdw_merge_resource_entries(ctx, &kPatternEntries, resources);
}
