// The PFM reader: checks a Printer Font Metrics file read whole into
// memory and fills a font entry from its header, extent table and font name.
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Offsets of the fields read (little-endian).
#define PDW_PFM_VERSION 0
#define PDW_PFM_ASCENT 74
#define PDW_PFM_ITALIC 80
#define PDW_PFM_WEIGHT 83
#define PDW_PFM_CHARSET 85
#define PDW_PFM_PITCH_AND_FAMILY 90
#define PDW_PFM_MAX_WIDTH 93
#define PDW_PFM_FIRST_CHAR 95
#define PDW_PFM_LAST_CHAR 96
#define PDW_PFM_EXTENT_TABLE 123
#define PDW_PFM_DRIVER_INFO 139
#define PDW_PFM_CAP_HEIGHT 161
#define PDW_PFM_X_HEIGHT 163
#define PDW_PFM_LOWER_CASE_DESCENT 167
#define PDW_PFM_SLANT 169
#define PDW_PFM_UNDERLINE_OFFSET 179
#define PDW_PFM_UNDERLINE_WIDTH 181

// Character sets and families.
#define PDW_PFM_CHARSET_STANDARD 0
#define PDW_PFM_CHARSET_SYMBOL 2
#define PDW_PFM_FAMILY_ROMAN 0x10
#define PDW_PFM_FAMILY_SCRIPT 0x40
#define PDW_PFM_FAMILY_DECORATIVE 0x50

namespace {

// Little-endian values at an offset that the caller has checked.
unsigned pfm_u16(const unsigned char* data, size_t at) {
  return (unsigned)data[at] | (unsigned)data[at + 1] << 8;
}
int32_t pfm_s16(const unsigned char* data, size_t at) {
  return (int16_t)(uint16_t)pfm_u16(data, at);
}
uint32_t pfm_u32(const unsigned char* data, size_t at) {
  return (uint32_t)pfm_u16(data, at) | (uint32_t)pfm_u16(data, at + 2) << 16;
}

// 1 when the file holds the fixed header with a known version and device,
// and the font name and extent table lie inside it.
int pfm_check(const unsigned char* data, size_t size) {
  if (size < PDW_PFM_MIN_SIZE) return 0;
  unsigned version = pfm_u16(data, PDW_PFM_VERSION);
  if (version != 0x0100 && version != 0x0200) return 0;
  if (memcmp(data + PDW_PFM_DEVICE_OFFSET, PDW_PFM_DEVICE, 10) != 0) return 0;
  if (pfm_u32(data, PDW_PFM_DRIVER_INFO) >= size) return 0;
  int64_t extent_end = (int64_t)pfm_u32(data, PDW_PFM_EXTENT_TABLE) +
                       2 * ((int64_t)data[PDW_PFM_LAST_CHAR] - data[PDW_PFM_FIRST_CHAR]) + 2;
  return extent_end <= (int64_t)size;
}

}  // namespace

// Parses an open PFM file into the entry. Result 1, 0 (a file that fails
// its checks is reported with code 3), or -1 when memory cannot be had for
// the file or its names (reported with code 1).
int pdw_parse_pfm(PdwContext* ctx, FILE* file, PdwFontEntry* entry, const char* path) {
  size_t size = 0;
  unsigned char* data = NULL;
  int read = pdw_read_whole_file(ctx, file, path, &data, &size);
  if (read == PDW_READ_NO_MEMORY) return -1;
  if (read != PDW_READ_DONE) return 0;
  if (!pfm_check(data, size)) {
    pdw_free(ctx, data);
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s", path);
    return 0;
  }
  pdw_reset_font_entry(ctx, entry);
  entry->type = PDW_FONT_TYPE1;
  const float stem_scale = 0.015384615f;  // 1/65
  float weight = (float)pfm_u16(data, PDW_PFM_WEIGHT) * stem_scale;
  entry->stem_v = (int32_t)(weight * weight + 50.0f);
  unsigned charset = data[PDW_PFM_CHARSET];
  unsigned family = data[PDW_PFM_PITCH_AND_FAMILY] & 0xF0;
  if (family == PDW_PFM_FAMILY_ROMAN) entry->flags |= PDW_FONT_FLAG_SERIF;
  if (family == PDW_PFM_FAMILY_SCRIPT) entry->flags |= PDW_FONT_FLAG_SCRIPT;
  if (family == PDW_PFM_FAMILY_DECORATIVE) charset = PDW_PFM_CHARSET_SYMBOL;
  const char* scheme;
  if (charset == PDW_PFM_CHARSET_STANDARD) {
    entry->encoding = 0;
    scheme = PDW_SCHEME_STANDARD;
  } else if (charset == PDW_PFM_CHARSET_SYMBOL) {
    entry->encoding = PDW_FONT_ENCODING_BUILTIN;
    scheme = PDW_SCHEME_FONT_SPECIFIC;
  } else {
    pdw_free(ctx, data);
    return 0;
  }
  // The font name: up to its NUL, or to the end of the file.
  size_t name_at = pfm_u32(data, PDW_PFM_DRIVER_INFO);
  const unsigned char* name_end = (const unsigned char*)memchr(data + name_at, 0, size - name_at);
  size_t name_length = name_end ? (size_t)(name_end - (data + name_at)) : size - name_at;
  entry->encoding_scheme = pdw_strdup_bytes(ctx, scheme);
  entry->name = (char*)pdw_alloc(ctx, name_length + 1);
  if (!entry->encoding_scheme || !entry->name) {
    pdw_free(ctx, entry->encoding_scheme);
    pdw_free(ctx, entry->name);
    entry->encoding_scheme = NULL;
    entry->name = NULL;
    pdw_free(ctx, data);
    pdw_report_no_memory_to_read(ctx, path);
    return -1;
  }
  memcpy(entry->name, data + name_at, name_length);
  entry->name[name_length] = 0;
  unsigned first = data[PDW_PFM_FIRST_CHAR], last = data[PDW_PFM_LAST_CHAR];
  size_t extents = pfm_u32(data, PDW_PFM_EXTENT_TABLE);
  for (int code = 0; code < 256; code++) entry->widths[code] = 250;
  for (unsigned code = first; code <= last; code++)
    entry->widths[code] = (int32_t)pfm_u16(data, extents + 2 * (code - first));
  entry->fixed_pitch = first <= last;
  for (unsigned code = first; code <= last; code++)
    if (entry->widths[code] != entry->widths[first]) entry->fixed_pitch = 0;
  const float slant_scale = 0.1f;
  entry->italic_angle =
      data[PDW_PFM_ITALIC] ? (float)pfm_s16(data, PDW_PFM_SLANT) * slant_scale : 0.0f;
  entry->cap_height = pfm_s16(data, PDW_PFM_CAP_HEIGHT);
  entry->x_height = pfm_s16(data, PDW_PFM_X_HEIGHT);
  entry->descent = -pfm_s16(data, PDW_PFM_LOWER_CASE_DESCENT);
  entry->ascent = (int32_t)pfm_u16(data, PDW_PFM_ASCENT);
  entry->underline_position = -pfm_s16(data, PDW_PFM_UNDERLINE_OFFSET);
  entry->underline_thickness = pfm_s16(data, PDW_PFM_UNDERLINE_WIDTH);
  entry->bbox[0] = -200.0f;
  entry->bbox[1] = (float)entry->descent;
  entry->bbox[2] = (float)pfm_u16(data, PDW_PFM_MAX_WIDTH);
  entry->bbox[3] = (float)entry->ascent;
  pdw_free(ctx, data);
  return 1;
}

// Fills the entry from a PFM file; 0 when it cannot be opened or is bad.
int pdw_load_pfm_font(PdwContext* ctx, PdwFontEntry* entry, const char* font_name, int32_t encoding,
                      const char* path) {
  if (!pdw_context_valid(ctx) || !entry || !font_name || !path) return 0;
  FILE* file = NULL;
  if (pdw_open_regular_file(ctx, path, "rb", &file) != PDW_FILE_OPENED) return 0;
  int parsed = pdw_parse_pfm(ctx, file, entry, path);
  fclose(file);
  if (parsed != 1) {
    if (parsed == 0) pdw_signal_error(ctx, PDW_ERR_STATE, "%s", path);
    return 0;
  }
  if ((encoding != 0 && entry->encoding == 0) ||
      (encoding != PDW_FONT_ENCODING_BUILTIN && entry->encoding == PDW_FONT_ENCODING_BUILTIN))
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "%s", font_name);
  if (strcmp(entry->name, font_name) != 0) pdw_signal_error(ctx, PDW_ERR_LIMIT, "%s", path);
  pdw_compute_font_flags(ctx, entry);
  return 1;
}
