// The subset program of a TrueType font shown through two-byte codes: a
// whole TrueType font in memory that holds glyph 0 (.notdef), the glyph of
// each of the font's pairs in code order (code i shows subset glyph i),
// and after them the components of composite glyphs, renumbered inside the
// composites. Its tables are cmap, cvt, fpgm, glyf, head, hhea, hmtx,
// loca, maxp, name, post (version 3, no glyph names) and prep, those the
// font has, in tag order with their checksums.
#include <string.h>

#include "writer/core/context.h"

namespace {

// Composite glyph flags.
const uint16_t kArgsAreWords = 0x0001;
const uint16_t kHaveScale = 0x0008;
const uint16_t kMoreComponents = 0x0020;
const uint16_t kHaveXYScale = 0x0040;
const uint16_t kHaveTwoByTwo = 0x0080;

uint16_t load_u16(const unsigned char* p) {
  return (uint16_t)((p[0] << 8) | p[1]);
}

void store_u16(unsigned char* p, uint32_t value) {
  p[0] = (unsigned char)(value >> 8);
  p[1] = (unsigned char)value;
}

void store_u32(unsigned char* p, uint32_t value) {
  store_u16(p, value >> 16);
  store_u16(p + 2, value);
}

// The glyph list under construction: old glyph of each new glyph, and the
// new glyph of each old one (-1 while not taken).
struct PdwSubsetGlyphs {
  uint16_t* old_of_new;
  int32_t count;
  int32_t capacity;
  int32_t* new_of_old;
};

// Takes an old glyph as the next new one (a glyph already taken is kept
// once unless force: the pairs keep their codes even when two characters
// share a glyph). Result 0 without memory or past 65535 glyphs.
int take_glyph(PdwContext* ctx, PdwSubsetGlyphs* list, uint16_t glyph, int force) {
  if (!force && list->new_of_old[glyph] >= 0) return 1;
  if (list->count >= 0xFFFF) return 0;
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity ? list->capacity * 2 : 256;
    uint16_t* grown =
        (uint16_t*)pdw_realloc_array(ctx, list->old_of_new, (size_t)capacity, sizeof(uint16_t));
    if (!grown) return 0;
    list->old_of_new = grown;
    list->capacity = capacity;
  }
  if (list->new_of_old[glyph] < 0) list->new_of_old[glyph] = list->count;
  list->old_of_new[list->count++] = glyph;
  return 1;
}

// Visits the component indices of the composite glyph in bytes (length n):
// with list, takes each component; with out (a copy of the glyph), writes
// each component's new index. Result 0 for a malformed glyph or a
// component outside the font.
int visit_components(PdwContext* ctx, const unsigned char* bytes, size_t n, int32_t glyphs,
                     PdwSubsetGlyphs* list, unsigned char* out) {
  size_t at = 10;
  uint16_t flags = kMoreComponents;
  while (flags & kMoreComponents) {
    if (n < 4 || at > n - 4) return 0;
    flags = load_u16(bytes + at);
    uint16_t component = load_u16(bytes + at + 2);
    if (component >= glyphs) return 0;
    if (out) store_u16(out + at + 2, (uint32_t)list->new_of_old[component]);
    if (!out && !take_glyph(ctx, list, component, 0)) return 0;
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale)
      at += 2;
    else if (flags & kHaveXYScale)
      at += 4;
    else if (flags & kHaveTwoByTwo)
      at += 8;
    if (at > n) return 0;
  }
  return 1;
}

// The glyph bytes of an old glyph within glyf.
const unsigned char* glyph_bytes(const PdwFontEntry* entry, const PdwTableRecord* glyf,
                                 uint16_t glyph, size_t* length) {
  const uint32_t* loca = entry->tables->loca;
  *length = loca[glyph + 1] - loca[glyph];
  return entry->font_data + glyf->offset + loca[glyph];
}

int is_composite(const unsigned char* bytes, size_t length) {
  return length >= 10 && (int16_t)load_u16(bytes) < 0;
}

// The glyph list: .notdef, the pairs' glyphs, then components until every
// composite's components are in. Result 0 for a malformed composite (code 2)
// or without memory.
int collect_glyphs(PdwContext* ctx, const PdwFontEntry* entry, const PdwTableRecord* glyf,
                   PdwSubsetGlyphs* list) {
  int32_t glyphs = entry->tables->loca_count - 1;
  int ok = take_glyph(ctx, list, 0, 1);
  for (int32_t i = 1; ok && i < entry->pair_count; i++) {
    uint32_t glyph = (uint32_t)entry->pairs[2 * i];
    ok = take_glyph(ctx, list, glyph < (uint32_t)glyphs ? (uint16_t)glyph : 0, 1);
  }
  for (int32_t i = 0; ok && i < list->count; i++) {
    size_t length;
    const unsigned char* bytes = glyph_bytes(entry, glyf, list->old_of_new[i], &length);
    if (is_composite(bytes, length) && !visit_components(ctx, bytes, length, glyphs, list, NULL)) {
      pdw_signal_error(ctx, PDW_ERR_IO, "font %s: bad composite glyph %u", entry->name,
                       (unsigned)list->old_of_new[i]);
      return 0;
    }
  }
  return ok;
}

// One table of the subset while it is assembled: its tag and where its
// bytes lie in the program.
struct PdwSubsetTable {
  uint32_t tag;
  size_t offset;
  size_t length;
};

struct PdwSubsetWriter {
  PdwContext* ctx;
  const PdwFontEntry* entry;
  PdwText* program;
  PdwSubsetTable tables[12];
  int count;
  int ok;
};

// Starts the next table at a multiple of 4.
void begin_table(PdwSubsetWriter* w, uint32_t tag) {
  static const unsigned char zeros[4] = {0, 0, 0, 0};
  size_t pad = (size_t)(-(ptrdiff_t)w->program->length) & 3;
  if (pad && !pdw_text_append(w->ctx, w->program, zeros, pad)) w->ok = 0;
  PdwSubsetTable* table = &w->tables[w->count++];
  table->tag = tag;
  table->offset = w->program->length;
  table->length = 0;
}

void end_table(PdwSubsetWriter* w) {
  PdwSubsetTable* table = &w->tables[w->count - 1];
  table->length = w->program->length - table->offset;
}

void put_bytes(PdwSubsetWriter* w, const void* bytes, size_t length) {
  if (length && !pdw_text_append(w->ctx, w->program, bytes, length)) w->ok = 0;
}

void put_sized_value(PdwSubsetWriter* w, uint32_t value, int bytes) {
  unsigned char b[4];
  store_u32(b, value);
  put_bytes(w, b + 4 - bytes, (size_t)bytes);
}

// A table of the font copied whole, when the font has it.
void copy_table(PdwSubsetWriter* w, uint32_t tag) {
  const PdwTableRecord* record = pdw_find_table(w->entry->tables, tag);
  if (!record) return;
  begin_table(w, tag);
  put_bytes(w, w->entry->font_data + record->offset, record->length);
  end_table(w);
}

// A fixed-size table of the font copied, with one 16-bit value replaced.
void copy_patched(PdwSubsetWriter* w, uint32_t tag, size_t size, size_t at, uint32_t value) {
  const PdwTableRecord* record = pdw_find_table(w->entry->tables, tag);
  unsigned char bytes[56] = {0};
  if (record)
    memcpy(bytes, w->entry->font_data + record->offset,
           record->length < size ? record->length : size);
  store_u16(bytes + at, value);
  if (tag == PDW_TAG_HEAD) store_u32(bytes + 8, 0);  // the adjustment is made last
  begin_table(w, tag);
  put_bytes(w, bytes, size);
  end_table(w);
}

// cmap: one Macintosh format 6 subtable mapping code i to glyph i.
void put_cmap(PdwSubsetWriter* w, int32_t codes) {
  begin_table(w, PDW_TAG_CMAP);
  put_sized_value(w, 0, 2);
  put_sized_value(w, 1, 2);
  put_sized_value(w, 1, 2);
  put_sized_value(w, 0, 2);
  put_sized_value(w, 12, 4);
  put_sized_value(w, 6, 2);
  put_sized_value(w, 10 + 2 * (uint32_t)codes, 2);
  put_sized_value(w, 0, 2);
  put_sized_value(w, 0, 2);
  put_sized_value(w, (uint32_t)codes, 2);
  for (int32_t i = 0; i < codes; i++) put_sized_value(w, (uint32_t)i, 2);
  end_table(w);
}

// glyf and loca: the glyphs in list order, composites renumbered.
void put_glyphs(PdwSubsetWriter* w, const PdwSubsetGlyphs* list, const PdwTableRecord* glyf,
                uint32_t* offsets) {
  begin_table(w, PDW_TAG_GLYF);
  size_t start = w->program->length;
  int32_t glyphs = w->entry->tables->loca_count - 1;
  for (int32_t i = 0; i < list->count && w->ok; i++) {
    offsets[i] = (uint32_t)(w->program->length - start);
    size_t length;
    const unsigned char* bytes = glyph_bytes(w->entry, glyf, list->old_of_new[i], &length);
    size_t at = w->program->length;
    put_bytes(w, bytes, length);
    if (w->ok && is_composite(bytes, length))
      visit_components(w->ctx, bytes, length, glyphs, (PdwSubsetGlyphs*)list,
                       (unsigned char*)w->program->data + at);
  }
  offsets[list->count] = (uint32_t)(w->program->length - start);
  end_table(w);
}

void put_hmtx(PdwSubsetWriter* w, const PdwSubsetGlyphs* list) {
  const PdwTrueTypeTables* t = w->entry->tables;
  uint32_t metrics = t->hhea->number_of_h_metrics;
  begin_table(w, PDW_TAG_HMTX);
  for (int32_t i = 0; i < list->count; i++) {
    uint32_t g = list->old_of_new[i];
    uint32_t advance = t->advance_widths[g < metrics ? g : metrics - 1];
    int16_t lsb = 0;
    if (g < metrics)
      lsb = t->left_side_bearings[g];
    else if ((int32_t)(g - metrics) < t->trailing_count)
      lsb = t->trailing_bearings[g - metrics];
    put_sized_value(w, advance, 2);
    put_sized_value(w, (uint16_t)lsb, 2);
  }
  end_table(w);
}

// post version 3: the font's values without glyph names.
void put_post(PdwSubsetWriter* w) {
  const PdwTableRecord* record = pdw_find_table(w->entry->tables, PDW_TAG_POST);
  unsigned char bytes[32] = {0};
  memcpy(bytes, w->entry->font_data + record->offset, record->length < 32 ? record->length : 32);
  store_u32(bytes, 0x00030000u);
  begin_table(w, PDW_TAG_POST);
  put_bytes(w, bytes, sizeof bytes);
  end_table(w);
}

uint32_t subset_checksum(const unsigned char* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    unsigned char word[4] = {0, 0, 0, 0};
    memcpy(word, bytes + i, length - i < 4 ? length - i : 4);
    sum +=
        ((uint32_t)word[0] << 24) | ((uint32_t)word[1] << 16) | ((uint32_t)word[2] << 8) | word[3];
  }
  return sum;
}

// The offset table and directory in front of the tables, with checksums
// and the head's checksum adjustment.
int put_directory(PdwSubsetWriter* w) {
  size_t header = 12 + 16 * (size_t)w->count;
  unsigned char bytes[12 + 16 * 12];
  uint32_t search = 1, selector = 0;
  while (search * 2 <= (uint32_t)w->count) {
    search *= 2;
    selector++;
  }
  store_u32(bytes, PDW_SFNT_TRUETYPE);
  store_u16(bytes + 4, (uint32_t)w->count);
  store_u16(bytes + 6, search * 16);
  store_u16(bytes + 8, selector);
  store_u16(bytes + 10, (uint32_t)w->count * 16 - search * 16);
  if (!pdw_text_insert(w->ctx, w->program, 0, bytes, header)) return 0;
  unsigned char* data = (unsigned char*)w->program->data;
  size_t head_at = 0;
  for (int i = 0; i < w->count; i++) {
    PdwSubsetTable* table = &w->tables[i];
    table->offset += header;
    unsigned char* entry = data + 12 + 16 * i;
    store_u32(entry, table->tag);
    store_u32(entry + 4, subset_checksum(data + table->offset, table->length));
    store_u32(entry + 8, (uint32_t)table->offset);
    store_u32(entry + 12, (uint32_t)table->length);
    if (table->tag == PDW_TAG_HEAD) head_at = table->offset;
  }
  uint32_t sum = subset_checksum(data, w->program->length);
  store_u32(data + head_at + 8, 0xB1B0AFBAu - sum);
  return 1;
}

}  // namespace

int pdw_build_truetype_subset(PdwContext* ctx, const PdwFontEntry* entry, PdwText* program) {
  pdw_text_clear(program);
  const PdwTrueTypeTables* t = entry->tables;
  const PdwTableRecord* glyf = t ? pdw_find_table(t, PDW_TAG_GLYF) : NULL;
  if (!glyf || !t->loca || t->loca_count < 2) return 0;
  PdwSubsetGlyphs list = {NULL, 0, 0, NULL};
  list.new_of_old = (int32_t*)pdw_alloc_array(ctx, (size_t)t->loca_count, sizeof(int32_t));
  int ok = list.new_of_old != NULL;
  for (int32_t i = 0; ok && i < t->loca_count; i++) list.new_of_old[i] = -1;
  ok = ok && collect_glyphs(ctx, entry, glyf, &list);
  uint32_t* offsets =
      ok ? (uint32_t*)pdw_alloc_array(ctx, (size_t)list.count + 1, sizeof(uint32_t)) : NULL;
  PdwSubsetWriter w = {ctx, entry, program, {}, 0, offsets != NULL};
  if (w.ok) {
    int32_t codes = entry->pair_count > 0 ? entry->pair_count : 1;
    uint32_t n = (uint32_t)list.count;
    put_cmap(&w, codes);
    copy_table(&w, PDW_TAG_CVT);
    copy_table(&w, PDW_TAG_FPGM);
    put_glyphs(&w, &list, glyf, offsets);
    copy_patched(&w, PDW_TAG_HEAD, 54, 50, 1);
    copy_patched(&w, PDW_TAG_HHEA, 36, 34, n);
    put_hmtx(&w, &list);
    begin_table(&w, PDW_TAG_LOCA);
    for (uint32_t i = 0; i <= n; i++) put_sized_value(&w, offsets[i], 4);
    end_table(&w);
    copy_patched(&w, PDW_TAG_MAXP, t->maxp->version >= 0x00010000u ? 32 : 6, 4, n);
    copy_table(&w, PDW_TAG_NAME);
    put_post(&w);
    copy_table(&w, PDW_TAG_PREP);
    w.ok = w.ok && put_directory(&w);
  }
  ok = ok && w.ok && !program->failed;
  if (!ok) pdw_text_clear(program);
  pdw_free(ctx, offsets);
  pdw_free(ctx, list.old_of_new);
  pdw_free(ctx, list.new_of_old);
  return ok;
}
