// Reading the tables of a TrueType or OpenType font held in memory. Every
// value comes through a cursor that checks, before each read, that the
// bytes lie within the font's data; a table is read only within the span
// its directory entry gives, and that span must lie within the data.
#include <string.h>

#include "writer/core/context.h"

namespace {

// A cursor over a span of the font's data.
struct PdwTrueTypeReader {
  // The whole font's bytes. start, end and at are offsets from this pointer, not from the span, so
  // data + at is the next byte.
  const unsigned char* data;
  size_t start;  // the span: [start, end)
  size_t end;
  // The next byte to read, kept within [start, end] by tt_room and tt_seek.
  size_t at;
  // Sticky: once set, every later read gives 0 and moves nothing, so a caller may read a run of
  // fields and test this once at the end.
  int failed;  // a read went past the span
};

// A cursor over the whole span [start, start + length) when that lies
// within size bytes; else a failed one.
PdwTrueTypeReader tt_span(const unsigned char* data, size_t size, size_t start, size_t length) {
  // Starts with end equal to start, so a refused span is also empty and its cursor sits at start.
  PdwTrueTypeReader r = {data, start, start, start, 0};
  // The test is length > size - start rather than start + length > size, so a huge length cannot
  // wrap around. E.g. size 100, start 90 and length 20 fail, since 20 > 10.
  if (start > size || length > size - start)
    r.failed = 1;
  else
    r.end = start + length;
  return r;
}

// 1 when n more bytes can be read; else marks the cursor failed.
int tt_room(PdwTrueTypeReader* r, size_t n) {
  // at > end is tested first so that end - at cannot wrap. A failed cursor stays failed even for n
  // of 0.
  if (r->failed || r->at > r->end || n > r->end - r->at) {
    r->failed = 1;
    return 0;
  }
  return 1;
}

uint8_t tt_u8(PdwTrueTypeReader* r) {
  if (!tt_room(r, 1)) return 0;
  return r->data[r->at++];
}

uint16_t tt_u16(PdwTrueTypeReader* r) {
  if (!tt_room(r, 2)) return 0;
  const unsigned char* p = r->data + r->at;
  r->at += 2;
  // Big-endian: the bytes 0x01 0x02 give 0x0102, that is 258.
  return (uint16_t)((p[0] << 8) | p[1]);
}

int16_t tt_s16(PdwTrueTypeReader* r) {
  // Reinterprets the unsigned value as two's complement, so 0xFFFE becomes -2.
  return (int16_t)tt_u16(r);
}

uint32_t tt_u32(PdwTrueTypeReader* r) {
  // The high half is read in its own statement so the two reads happen in order; within one
  // expression their order would be unspecified.
  uint32_t high = tt_u16(r);
  return (high << 16) | tt_u16(r);
}

// Moves to offset from the span's start (failing beyond its end).
void tt_seek(PdwTrueTypeReader* r, size_t offset) {
  // An offset equal to the span's length is allowed and leaves the cursor at the end, where any
  // further read fails.
  if (r->failed || offset > r->end - r->start)
    r->failed = 1;
  else
    r->at = r->start + offset;
}

void tt_skip(PdwTrueTypeReader* r, size_t n) {
  // With too few bytes the cursor fails and at does not move.
  if (tt_room(r, n)) r->at += n;
}

// Reports a malformed table (code 2) and gives 0.
int tt_bad(PdwContext* ctx, const char* name, const char* what) {
  pdw_signal_error(ctx, PDW_ERR_IO, "font %s: %s", name, what);
  return 0;
}

// A cursor over the table with that tag; missing: a failed cursor and
// *found 0.
PdwTrueTypeReader tt_table(const PdwTrueTypeTables* tables, const unsigned char* data, size_t size,
                           uint32_t tag, int* found) {
  // A table found in the directory is read only within its recorded offset and length, and tt_span
  // refuses it if that span leaves the data.
  const PdwTableRecord* record = pdw_find_table(tables, tag);
  *found = record != NULL;
  if (!record) {
    PdwTrueTypeReader r = {data, 0, 0, 0, 1};
    return r;
  }
  return tt_span(data, size, record->offset, record->length);
}

// An array of count 16-bit values read from the cursor; null when they
// are not all there (the cursor failed) or memory is short (the cursor
// not failed: the font's data are not at fault).
uint16_t* tt_u16_array(PdwContext* ctx, PdwTrueTypeReader* r, size_t count) {
  // The whole run is checked first, so either every value is read or none is and the cursor is
  // failed.
  if (!tt_room(r, count * 2)) return NULL;
  // At least one element is requested, so a count of 0 still gives a non-null array, which callers
  // test as success.
  uint16_t* values = (uint16_t*)pdw_alloc_array(ctx, count ? count : 1, sizeof(uint16_t));
  if (!values) return NULL;
  for (size_t i = 0; i < count; i++) values[i] = tt_u16(r);
  return values;
}

// The offset table and the directory.
int read_directory(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
                   PdwTrueTypeTables* tables) {
  // The header is 12 bytes: a 32-bit version and four 16-bit fields.
  PdwTrueTypeReader r = tt_span(data, size, 0, size);
  tables->sfnt_version = tt_u32(&r);
  tables->num_tables = tt_u16(&r);
  tables->search_range = tt_u16(&r);
  tables->entry_selector = tt_u16(&r);
  tables->range_shift = tt_u16(&r);
  // Each directory record is 16 bytes. Checking room for all of them up front means the loop's
  // reads cannot fail.
  if (r.failed || !tt_room(&r, (size_t)tables->num_tables * 16))
    return tt_bad(ctx, name, "truncated table directory");
  tables->directory = (PdwTableRecord*)pdw_alloc_array(
      ctx, tables->num_tables ? tables->num_tables : 1, sizeof(PdwTableRecord));
  if (!tables->directory) return 0;
  for (uint16_t i = 0; i < tables->num_tables; i++) {
    PdwTableRecord* record = &tables->directory[i];
    record->tag = tt_u32(&r);
    record->checksum = tt_u32(&r);
    record->offset = tt_u32(&r);
    record->length = tt_u32(&r);
    // Each table must lie within the font's data. The subtraction form avoids wrapping, as in
    // tt_span.
    if (record->offset > size || record->length > size - record->offset)
      return tt_bad(ctx, name, "table outside the file");
  }
  return 1;
}

// The Windows format 4 subtable at the cursor's position.
int read_cmap_format4(PdwContext* ctx, PdwTrueTypeReader* r, uint16_t encoding_id, const char* name,
                      PdwTrueTypeTables* tables) {
  // tables->cmap is set before any check, so pdw_free_truetype_data can release it and any arrays
  // already read when a later step fails.
  PdwCmapFormat4* cmap = (PdwCmapFormat4*)pdw_alloc_zeroed(ctx, sizeof(PdwCmapFormat4), NULL);
  if (!cmap) return 0;
  tables->cmap = cmap;
  // The offset from data of the subtable's first byte, its format field.
  size_t start = r->at;
  cmap->encoding_id = encoding_id;
  cmap->format = tt_u16(r);
  cmap->length = tt_u16(r);
  cmap->language = tt_u16(r);
  cmap->seg_count_x2 = tt_u16(r);
  cmap->search_range = tt_u16(r);
  cmap->entry_selector = tt_u16(r);
  cmap->range_shift = tt_u16(r);
  size_t segments = cmap->seg_count_x2 / 2;
  if (r->failed || segments == 0) return tt_bad(ctx, name, "bad cmap subtable");
  // The subtable's own length bounds the arrays.
  if (cmap->length > r->end - start) return tt_bad(ctx, name, "cmap subtable outside its table");
  // The subtable gets its own cursor, bounded by its length field, with the cmap table's end as
  // the data size, so the arrays cannot be read past either.
  PdwTrueTypeReader sub = tt_span(r->data, r->end, start, cmap->length);
  // Skips the seven 16-bit header fields already read through r.
  tt_seek(&sub, 14);
  // The header and the reserved pad take 16 bytes, and the four segment arrays take 8 bytes per
  // segment; what remains is the glyph index array. E.g. length 48 with 3 segments gives (48 - 16
  // - 24) / 2 = 4 entries.
  int32_t glyph_count = ((int32_t)cmap->length - 16 - 8 * (int32_t)segments) / 2;
  if (glyph_count < 0 || glyph_count >= cmap->length)
    return tt_bad(ctx, name, "bad cmap subtable length");
  cmap->end_code = tt_u16_array(ctx, &sub, segments);
  // Skips the reserved pad between the end codes and the start codes.
  tt_skip(&sub, 2);
  cmap->start_code = tt_u16_array(ctx, &sub, segments);
  cmap->id_delta = tt_u16_array(ctx, &sub, segments);
  cmap->id_range_offset = tt_u16_array(ctx, &sub, segments);
  cmap->glyph_id_count = glyph_count;
  if (glyph_count > 0) cmap->glyph_ids = tt_u16_array(ctx, &sub, (size_t)glyph_count);
  if (sub.failed) return tt_bad(ctx, name, "truncated cmap subtable");
  if (!cmap->end_code || !cmap->start_code || !cmap->id_delta || !cmap->id_range_offset ||
      (glyph_count > 0 && !cmap->glyph_ids))
    return 0;  // no memory: the font's lookup reports it
  if (cmap->end_code[segments - 1] != 0xFFFF) return tt_bad(ctx, name, "cmap without end");
  // Every character of a segment that goes through the glyph index array
  // must find its entry there.
  for (size_t i = 0; i < segments; i++) {
    if (cmap->start_code[i] > cmap->end_code[i]) return tt_bad(ctx, name, "bad cmap segment");
    if (cmap->id_range_offset[i] == 0) continue;
    // An id_range_offset counts bytes from its own slot, and the glyph index array begins segments
    // slots after id_range_offset[0]. So the entry for start_code[i] is i + offset / 2 - segments.
    // E.g. 3 segments, i = 1 and offset 6 give 1 + 3 - 3 = 1.
    int64_t first = (int64_t)i + cmap->id_range_offset[i] / 2 - (int64_t)segments;
    // The segment's last character lies end_code - start_code entries further on and must still
    // fall inside the array.
    int64_t last = first + (cmap->end_code[i] - cmap->start_code[i]);
    if (first < 0 || last >= glyph_count) return tt_bad(ctx, name, "cmap index out of range");
  }
  return 1;
}

// The Macintosh subtable (format 0 or 6) at the cursor's position.
int read_cmap_mac(PdwContext* ctx, PdwTrueTypeReader* r, uint16_t format, const char* name,
                  PdwTrueTypeTables* tables) {
  PdwCmapMac* mac = (PdwCmapMac*)pdw_alloc_zeroed(ctx, sizeof(PdwCmapMac), NULL);
  if (!mac) return 0;
  tables->cmap_mac = mac;
  // Format, length and language take six bytes ahead of the glyph data in both formats.
  mac->format = tt_u16(r);
  mac->length = tt_u16(r);
  mac->language = tt_u16(r);
  if (format == 0) {
    // Format 0 holds one glyph byte for each of the 256 codes.
    for (int i = 0; i < 256; i++) mac->glyphs[i] = tt_u8(r);
  } else {
    // Format 6 covers count codes from first. The check below keeps first + count within the 256
    // entries of glyphs, so first 250 with count 10 is refused.
    uint16_t first = tt_u16(r);
    uint16_t count = tt_u16(r);
    if ((uint32_t)first + count > 256) return tt_bad(ctx, name, "Macintosh cmap beyond 256");
    for (uint16_t i = 0; i < count; i++) mac->glyphs[first + i] = (uint8_t)tt_u16(r);
  }
  return r->failed ? tt_bad(ctx, name, "truncated Macintosh cmap") : 1;
}

// The character maps: the Windows subtable (symbol or Unicode, format 4;
// only one of them) and the Macintosh Roman one (format 0 or 6). Result 1
// even when neither is there; 0 for a malformed table.
int read_cmap(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader table = tt_table(tables, data, size, PDW_TAG_CMAP, &found);
  // A font without a cmap table is refused, but one whose cmap has no usable subtable is accepted.
  if (!found) return tt_bad(ctx, name, "no cmap table");
  // The table's version, not used.
  tt_u16(&table);
  uint16_t count = tt_u16(&table);
  for (uint16_t i = 0; i < count && !table.failed; i++) {
    // Each encoding record is 8 bytes after the 4-byte header. Seeking to it by index keeps the
    // loop independent of where earlier reads left the cursor.
    tt_seek(&table, 4 + (size_t)i * 8);
    uint16_t platform = tt_u16(&table);
    uint16_t encoding = tt_u16(&table);
    uint32_t offset = tt_u32(&table);
    // A copy of the table cursor, so the subtable offset counts from the cmap table's start and
    // table keeps its place.
    PdwTrueTypeReader sub = table;
    tt_seek(&sub, offset);
    // Peeks at the format and then rewinds, because the subtable readers read the format field
    // themselves.
    size_t at = sub.at;
    uint16_t format = tt_u16(&sub);
    if (sub.failed) return tt_bad(ctx, name, "cmap subtable outside its table");
    sub.at = at;
    // Only the first Macintosh Roman subtable in format 0 or 6 is kept. Later ones, other formats
    // and other platforms are passed over.
    if (platform == 1 && encoding == 0 && (format == 0 || format == 6) && !tables->cmap_mac) {
      if (!read_cmap_mac(ctx, &sub, format, name, tables)) return 0;
    } else if (platform == 3 && (encoding == 0 || encoding == 1)) {
      // A Windows symbol or Unicode subtable in any other format refuses the whole font, and so
      // does a second such subtable.
      if (format != 4) return tt_bad(ctx, name, "Windows cmap not in format 4");
      if (tables->cmap) return tt_bad(ctx, name, "two Windows cmaps");
      if (!read_cmap_format4(ctx, &sub, encoding, name, tables)) return 0;
    }
  }
  return table.failed ? tt_bad(ctx, name, "truncated cmap table") : 1;
}

int read_head(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_HEAD, &found);
  if (!found) return tt_bad(ctx, name, "no head table");
  PdwHeadTable* head = (PdwHeadTable*)pdw_alloc_zeroed(ctx, sizeof(PdwHeadTable), NULL);
  if (!head) return 0;
  // Attached before the fields are read, so a refused table is still released with the rest.
  tables->head = head;
  head->version = tt_u32(&r);
  head->revision = tt_u32(&r);
  head->checksum_adjustment = tt_u32(&r);
  head->magic = tt_u32(&r);
  head->flags = tt_u16(&r);
  head->units_per_em = tt_u16(&r);
  // The created and modified times are 64-bit values, kept as two 32-bit halves, high half first.
  for (int i = 0; i < 2; i++) head->created[i] = tt_u32(&r);
  for (int i = 0; i < 2; i++) head->modified[i] = tt_u32(&r);
  head->x_min = tt_s16(&r);
  head->y_min = tt_s16(&r);
  head->x_max = tt_s16(&r);
  head->y_max = tt_s16(&r);
  head->mac_style = tt_u16(&r);
  head->lowest_rec_ppem = tt_u16(&r);
  head->direction_hint = tt_s16(&r);
  head->index_to_loc_format = tt_s16(&r);
  head->glyph_data_format = tt_s16(&r);
  // The fields read cover 54 bytes, so a shorter table fails here.
  if (r.failed) return tt_bad(ctx, name, "truncated head table");
  if (head->units_per_em == 0) return tt_bad(ctx, name, "0 units per em");
  return 1;
}

int read_hhea(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_HHEA, &found);
  if (!found) return tt_bad(ctx, name, "no hhea table");
  PdwHheaTable* hhea = (PdwHheaTable*)pdw_alloc_zeroed(ctx, sizeof(PdwHheaTable), NULL);
  if (!hhea) return 0;
  tables->hhea = hhea;
  hhea->version = tt_u32(&r);
  hhea->ascender = tt_s16(&r);
  hhea->descender = tt_s16(&r);
  hhea->line_gap = tt_s16(&r);
  hhea->advance_width_max = tt_u16(&r);
  hhea->min_left_side_bearing = tt_s16(&r);
  hhea->min_right_side_bearing = tt_s16(&r);
  hhea->x_max_extent = tt_s16(&r);
  hhea->caret_slope_rise = tt_s16(&r);
  hhea->caret_slope_run = tt_s16(&r);
  hhea->caret_offset = tt_s16(&r);
  // The four reserved fields are read so the cursor reaches the fields after them.
  for (int i = 0; i < 4; i++) hhea->reserved[i] = tt_s16(&r);
  hhea->metric_data_format = tt_s16(&r);
  hhea->number_of_h_metrics = tt_u16(&r);
  // The fields read cover 36 bytes. number_of_h_metrics, the last of them, is what read_hmtx
  // depends on.
  return r.failed ? tt_bad(ctx, name, "truncated hhea table") : 1;
}

int read_maxp(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_MAXP, &found);
  if (!found) return tt_bad(ctx, name, "no maxp table");
  PdwMaxpTable* maxp = (PdwMaxpTable*)pdw_alloc_zeroed(ctx, sizeof(PdwMaxpTable), NULL);
  if (!maxp) return 0;
  tables->maxp = maxp;
  maxp->version = tt_u32(&r);
  maxp->values[0] = tt_u16(&r);
  // Version 1.0 and later carry thirteen more 16-bit values. Version 0.5 stops after the first,
  // and the rest stay zero from the allocation.
  if (maxp->version >= 0x00010000u)
    for (int i = 1; i < 14; i++) maxp->values[i] = tt_u16(&r);
  return r.failed ? tt_bad(ctx, name, "truncated maxp table") : 1;
}

// hmtx: needs hhea and maxp; the long metrics must be 1 .. the glyph count.
int read_hmtx(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_HMTX, &found);
  if (!found) return tt_bad(ctx, name, "no hmtx table");
  // hhea and maxp must already be read: pdw_read_truetype_tables calls this after them, and their
  // pointers are used unchecked.
  size_t metrics = tables->hhea->number_of_h_metrics;
  size_t glyphs = tables->maxp->values[PDW_MAXP_NUM_GLYPHS];
  if (metrics == 0 || metrics > glyphs) return tt_bad(ctx, name, "bad number of metrics");
  // Each long metric is 4 bytes: an advance width and a side bearing.
  if (!tt_room(&r, metrics * 4)) return tt_bad(ctx, name, "truncated hmtx table");
  tables->advance_widths = (uint16_t*)pdw_alloc_array(ctx, metrics, sizeof(uint16_t));
  tables->left_side_bearings = (int16_t*)pdw_alloc_array(ctx, metrics, sizeof(int16_t));
  if (!tables->advance_widths || !tables->left_side_bearings) return 0;
  for (size_t i = 0; i < metrics; i++) {
    tables->advance_widths[i] = tt_u16(&r);
    tables->left_side_bearings[i] = tt_s16(&r);
  }
  // Trailing side bearings: fonts often leave them out; take what is there.
  size_t trailing = glyphs - metrics;
  // The bytes left after the long metrics, counted as 16-bit bearings. E.g. 10 glyphs, 4 metrics
  // and a 24-byte table leave (24 - 16) / 2 = 4 bearings, so trailing drops from 6 to 4.
  size_t present = (r.end - r.at) / 2;
  if (trailing > present) trailing = present;
  if (trailing > 0) {
    // Read as unsigned values and kept as signed values with the same bits.
    tables->trailing_bearings = (int16_t*)tt_u16_array(ctx, &r, trailing);
    if (!tables->trailing_bearings) return 0;
    tables->trailing_count = (int32_t)trailing;
  }
  return 1;
}

// name: IDs 0..6 from Windows English (the low byte of each UTF-16 unit)
// or Macintosh records, the first of either kind per ID. A font without a
// full name is refused.
int read_name(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_NAME, &found);
  if (!found) return tt_bad(ctx, name, "no name table");
  // The format, not used. The storage offset read below counts from the name table's start.
  tt_u16(&r);
  uint16_t count = tt_u16(&r);
  uint16_t strings = tt_u16(&r);
  // Records are 12 bytes each and read in sequence. A truncated record list ends the loop and is
  // reported after it.
  for (uint16_t i = 0; i < count && !r.failed; i++) {
    uint16_t platform = tt_u16(&r);
    tt_u16(&r);
    uint16_t language = tt_u16(&r);
    uint16_t id = tt_u16(&r);
    uint16_t length = tt_u16(&r);
    uint16_t offset = tt_u16(&r);
    // IDs beyond the stored range, and IDs already filled by an earlier record, are passed over.
    // So the first usable record for each ID wins, whatever its platform.
    if (r.failed || id >= PDW_TRUETYPE_NAMES || tables->names[id]) continue;
    // Windows records count only in US English (0x409); Macintosh records of any language are
    // accepted.
    int windows = platform == 3 && language == 0x409;
    if (!windows && platform != 1) continue;
    // Windows strings are UTF-16, so an odd byte count is refused.
    if (windows && length % 2) return tt_bad(ctx, name, "odd name length");
    PdwTrueTypeReader text = r;
    // The string lies at the storage offset plus its own offset, both counted from the name
    // table's start.
    tt_seek(&text, (size_t)strings + offset);
    if (!tt_room(&text, length)) return tt_bad(ctx, name, "name outside its table");
    // One byte more than the string, zero-filled, so the text always ends in a terminator. A
    // Windows string fills only half of it.
    char* value = (char*)pdw_alloc_zeroed(ctx, (size_t)length + 1, NULL);
    if (!value) return 0;
    // text.at is an offset from the start of data, as every cursor position is.
    const unsigned char* bytes = data + text.at;
    if (windows)
      for (uint16_t k = 0; k < length / 2; k++) value[k] = (char)bytes[2 * k + 1];
    else
      memcpy(value, bytes, length);
    tables->names[id] = value;
  }
  if (r.failed) return tt_bad(ctx, name, "truncated name table");
  if (!tables->names[PDW_NAME_FULL] || !*tables->names[PDW_NAME_FULL])
    return tt_bad(ctx, name, "no full name");
  return 1;
}

int read_post(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_POST, &found);
  if (!found) return tt_bad(ctx, name, "no post table");
  PdwPostTable* post = (PdwPostTable*)pdw_alloc_zeroed(ctx, sizeof(PdwPostTable), NULL);
  if (!post) return 0;
  tables->post = post;
  post->version = tt_u32(&r);
  // The italic angle is a 16.16 fixed value. E.g. 0xFFF48000 as a signed 32-bit value is -753664,
  // which gives -11.5.
  post->italic_angle = (float)((int32_t)tt_u32(&r) / 65536.0);
  post->underline_position = tt_s16(&r);
  post->underline_thickness = tt_s16(&r);
  post->is_fixed_pitch = tt_u32(&r);
  post->min_mem_type42 = tt_u32(&r);
  post->max_mem_type42 = tt_u32(&r);
  post->min_mem_type1 = tt_u32(&r);
  post->max_mem_type1 = tt_u32(&r);
  // The fields read cover 32 bytes, so a shorter table is refused.
  return r.failed ? tt_bad(ctx, name, "truncated post table") : 1;
}

int read_os2(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
             PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_OS2, &found);
  if (!found) return tt_bad(ctx, name, "no OS/2 table");
  PdwOs2Table* os2 = (PdwOs2Table*)pdw_alloc_zeroed(ctx, sizeof(PdwOs2Table), NULL);
  if (!os2) return 0;
  tables->os2 = os2;
  os2->version = tt_u16(&r);
  os2->avg_char_width = tt_s16(&r);
  os2->weight_class = tt_u16(&r);
  os2->width_class = tt_u16(&r);
  os2->fs_type = tt_u16(&r);
  // These eleven signed fields lie one after another in the table, so walking the pointer list
  // reads them in that order.
  int16_t* scripts[] = {
      &os2->subscript_x_size,     &os2->subscript_y_size,     &os2->subscript_x_offset,
      &os2->subscript_y_offset,   &os2->superscript_x_size,   &os2->superscript_y_size,
      &os2->superscript_x_offset, &os2->superscript_y_offset, &os2->strikeout_size,
      &os2->strikeout_position,   &os2->family_class};
  for (int16_t* field : scripts) *field = tt_s16(&r);
  for (int i = 0; i < 10; i++) os2->panose[i] = tt_u8(&r);
  for (int i = 0; i < 4; i++) os2->unicode_range[i] = tt_u32(&r);
  for (int i = 0; i < 4; i++) os2->vendor_id[i] = tt_u8(&r);
  os2->selection = tt_u16(&r);
  os2->first_char_index = tt_u16(&r);
  os2->last_char_index = tt_u16(&r);
  os2->typo_ascender = tt_s16(&r);
  os2->typo_descender = tt_s16(&r);
  os2->typo_line_gap = tt_s16(&r);
  os2->win_ascent = tt_u16(&r);
  os2->win_descent = tt_u16(&r);
  // A version 0 table is 78 bytes by these reads. Version 1 adds the two code page fields (86
  // bytes), and version 2 or above adds five 16-bit fields (96 bytes). Fields of a later version
  // stay zero from the allocation.
  if (os2->version >= 1) {
    os2->code_page_range[0] = tt_u32(&r);
    os2->code_page_range[1] = tt_u32(&r);
  }
  if (os2->version >= 2) {
    os2->x_height = tt_s16(&r);
    os2->cap_height = tt_s16(&r);
    os2->default_char = tt_u16(&r);
    os2->break_char = tt_u16(&r);
    os2->max_context = tt_u16(&r);
  }
  return r.failed ? tt_bad(ctx, name, "truncated OS/2 table") : 1;
}

// loca as 32-bit offsets (short offsets doubled); each must lie within glyf
// and not go backwards.
int read_loca(PdwContext* ctx, const unsigned char* data, size_t size, const char* name,
              PdwTrueTypeTables* tables) {
  int found;
  PdwTrueTypeReader r = tt_table(tables, data, size, PDW_TAG_LOCA, &found);
  const PdwTableRecord* glyf = pdw_find_table(tables, PDW_TAG_GLYF);
  if (!found || !glyf) return tt_bad(ctx, name, "no loca or glyf table");
  // loca holds one offset more than the glyph count; the last one marks the end of the final
  // glyph.
  size_t count = (size_t)tables->maxp->values[PDW_MAXP_NUM_GLYPHS] + 1;
  // head and maxp must already be read, as pdw_read_truetype_tables arranges.
  int long_offsets = tables->head->index_to_loc_format != 0;
  // Checked up front for the whole array, so the loop's reads cannot fail.
  if (!tt_room(&r, count * (long_offsets ? 4 : 2)))
    return tt_bad(ctx, name, "truncated loca table");
  tables->loca = (uint32_t*)pdw_alloc_array(ctx, count, sizeof(uint32_t));
  if (!tables->loca) return 0;
  tables->loca_count = (int32_t)count;
  uint32_t previous = 0;
  for (size_t i = 0; i < count; i++) {
    // Short offsets are stored halved, so a stored 0x0010 stands for byte 32 of glyf.
    uint32_t offset = long_offsets ? tt_u32(&r) : 2u * tt_u16(&r);
    // Offsets must not decrease and must stay within glyf. Then loca[i + 1] - loca[i] is a glyph's
    // length and its bytes lie inside glyf; equal neighbours give an empty glyph.
    if (offset < previous || offset > glyf->length) return tt_bad(ctx, name, "bad loca offset");
    tables->loca[i] = previous = offset;
  }
  return 1;
}

}  // namespace

const PdwTableRecord* pdw_find_table(const PdwTrueTypeTables* tables, uint32_t tag) {
  // A linear scan that gives the first record with the tag. With no directory allocated yet it
  // finds nothing.
  for (uint16_t i = 0; tables->directory && i < tables->num_tables; i++)
    if (tables->directory[i].tag == tag) return &tables->directory[i];
  return NULL;
}

int pdw_read_truetype_tables(PdwContext* ctx, const unsigned char* data, size_t size,
                             const char* name, PdwTrueTypeTables* tables) {
  // The directory comes first because every other reader looks its table up in it.
  if (!read_directory(ctx, data, size, name, tables)) return 0;
  // Order matters: read_hmtx uses hhea and maxp, and read_loca uses head and maxp. The first
  // failure stops the chain and leaves what was read in tables for pdw_free_truetype_data.
  if (!read_cmap(ctx, data, size, name, tables) || !read_head(ctx, data, size, name, tables) ||
      !read_hhea(ctx, data, size, name, tables) || !read_maxp(ctx, data, size, name, tables) ||
      !read_hmtx(ctx, data, size, name, tables) || !read_name(ctx, data, size, name, tables) ||
      !read_post(ctx, data, size, name, tables) || !read_os2(ctx, data, size, name, tables))
    return 0;
  const PdwTableRecord* cff = pdw_find_table(tables, PDW_TAG_CFF);
  // A font with a CFF table keeps only that table's place; loca is not read.
  if (cff) {
    tables->cff_offset = cff->offset;
    tables->cff_length = cff->length;
    return 1;
  }
  return read_loca(ctx, data, size, name, tables);
}

void pdw_free_truetype_data(PdwContext* ctx, PdwTrueTypeTables* tables) {
  // A null tables pointer is accepted and does nothing.
  if (!tables) return;
  pdw_free(ctx, tables->directory);
  // The format 4 arrays are released before the struct that holds their pointers.
  if (tables->cmap) {
    pdw_free(ctx, tables->cmap->end_code);
    pdw_free(ctx, tables->cmap->start_code);
    pdw_free(ctx, tables->cmap->id_delta);
    pdw_free(ctx, tables->cmap->id_range_offset);
    pdw_free(ctx, tables->cmap->glyph_ids);
    pdw_free(ctx, tables->cmap);
  }
  pdw_free(ctx, tables->cmap_mac);
  pdw_free(ctx, tables->head);
  pdw_free(ctx, tables->hhea);
  pdw_free(ctx, tables->maxp);
  pdw_free(ctx, tables->advance_widths);
  pdw_free(ctx, tables->left_side_bearings);
  pdw_free(ctx, tables->trailing_bearings);
  for (int i = 0; i < PDW_TRUETYPE_NAMES; i++) pdw_free(ctx, tables->names[i]);
  pdw_free(ctx, tables->post);
  pdw_free(ctx, tables->os2);
  pdw_free(ctx, tables->loca);
  // The tables struct itself goes last, after every pointer in it has been read.
  pdw_free(ctx, tables);
}
