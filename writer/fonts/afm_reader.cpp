// The AFM reader: tokens, keywords, the header, the character metrics and
// the sections after them (kerning and composites, skipped), and the entry
// that fills a font entry from an AFM file.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// AFM keywords, in byte order (the table below follows the same order).
enum PdwAfmKeyword {
  PDW_AFM_ASCENDER,
  PDW_AFM_B,
  PDW_AFM_C,
  PDW_AFM_CC,
  PDW_AFM_CAP_HEIGHT,
  PDW_AFM_CHAR_WIDTH,
  PDW_AFM_CHARACTER_SET,
  PDW_AFM_CHARACTERS,
  PDW_AFM_COMMENT,
  PDW_AFM_DESCENDER,
  PDW_AFM_ENCODING_SCHEME,
  PDW_AFM_END_CHAR_METRICS,
  PDW_AFM_END_COMPOSITES,
  PDW_AFM_END_FONT_METRICS,
  PDW_AFM_END_KERN_DATA,
  PDW_AFM_END_KERN_PAIRS,
  PDW_AFM_END_TRACK_KERN,
  PDW_AFM_FAMILY_NAME,
  PDW_AFM_FONT_BBOX,
  PDW_AFM_FONT_NAME,
  PDW_AFM_FULL_NAME,
  PDW_AFM_IS_FIXED_PITCH,
  PDW_AFM_ITALIC_ANGLE,
  PDW_AFM_KP,
  PDW_AFM_KPX,
  PDW_AFM_L,
  PDW_AFM_N,
  PDW_AFM_NOTICE,
  PDW_AFM_PCC,
  PDW_AFM_START_CHAR_METRICS,
  PDW_AFM_START_COMPOSITES,
  PDW_AFM_START_FONT_METRICS,
  PDW_AFM_START_KERN_DATA,
  PDW_AFM_START_KERN_PAIRS,
  PDW_AFM_START_TRACK_KERN,
  PDW_AFM_STD_HW,
  PDW_AFM_STD_VW,
  PDW_AFM_TRACK_KERN,
  PDW_AFM_UNDERLINE_POSITION,
  PDW_AFM_UNDERLINE_THICKNESS,
  PDW_AFM_VERSION,
  PDW_AFM_W,
  PDW_AFM_WX,
  PDW_AFM_WEIGHT,
  PDW_AFM_X_HEIGHT,
  PDW_AFM_KEYWORD_COUNT,
  PDW_AFM_UNKNOWN = PDW_AFM_KEYWORD_COUNT
};

const char* const kAfmKeywords[PDW_AFM_KEYWORD_COUNT] = {
    "Ascender",
    "B",
    "C",
    "CC",
    "CapHeight",
    "CharWidth",
    "CharacterSet",
    "Characters",
    "Comment",
    "Descender",
    "EncodingScheme",
    "EndCharMetrics",
    "EndComposites",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsFixedPitch",
    "ItalicAngle",
    "KP",
    "KPX",
    "L",
    "N",
    "Notice",
    "PCC",
    "StartCharMetrics",
    "StartComposites",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "Version",
    "W",
    "WX",
    "Weight",
    "XHeight",
};

// The scheme name that fonts write for the standard encoding.
#define PDW_AFM_STANDARD_SCHEME_ALIAS "StandardEncoding"

// Vertical stems for weights named in the header; others get 109.
const struct {
  const char* weight;
  int32_t stem;
} pdw_afm_weight_stems[] = {
    {"Light", 71}, {"Semibold", 135}, {"Bold", 165}, {"Extrabold", 201}, {"Black", 241}};
#define PDW_AFM_DEFAULT_STEM 109

// Reals from a file are kept within this magnitude (a NaN becomes 0).
#define PDW_AFM_REAL_LIMIT 1.0e9

struct PdwAfmReader {
  PdwContext* ctx;
  FILE* file;
  char token[PDW_AFM_TOKEN_SIZE];
};

// 1 for the characters that end a token.
int afm_ends_token(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == ';';
}

// Reads the next token into reader->token (cut at PDW_AFM_TOKEN_SIZE - 1
// characters, the rest of it skipped). Result 1, or 0 at the end of the file
// before any character.
int afm_next(PdwAfmReader* reader) {
  FILE* file = reader->file;
  int c;
  do c = getc(file);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';');
  reader->token[0] = 0;
  if (c == EOF) return 0;
  size_t n = 0;
  if (c == ':') {  // a lone colon is a token
    reader->token[n++] = ':';
    reader->token[n] = 0;
    return 1;
  }
  while (c != EOF && !afm_ends_token(c)) {
    if (n < PDW_AFM_TOKEN_SIZE - 1) reader->token[n++] = (char)c;
    c = getc(file);
  }
  reader->token[n] = 0;
  if (c != ':' && c != EOF) ungetc(c, file);  // a colon that ends a token is consumed
  return 1;
}

// Reads the rest of the line into reader->token: from the first character
// after blanks and tabs up to CR, LF or the end of the file, without
// trailing blanks; the line end stays in the file.
void afm_rest_of_line(PdwAfmReader* reader) {
  FILE* file = reader->file;
  int c;
  do c = getc(file);
  while (c == ' ' || c == '\t');
  size_t n = 0;
  while (c != EOF && c != '\r' && c != '\n') {
    if (n < PDW_AFM_TOKEN_SIZE - 1) reader->token[n++] = (char)c;
    c = getc(file);
  }
  if (c != EOF) ungetc(c, file);
  while (n > 0 && (reader->token[n - 1] == ' ' || reader->token[n - 1] == '\t')) n--;
  reader->token[n] = 0;
}

// The keyword that a token is, or PDW_AFM_UNKNOWN (binary search).
int afm_keyword(const char* token) {
  int low = 0, high = PDW_AFM_KEYWORD_COUNT;
  while (low < high) {
    int middle = (low + high) / 2;
    int order = strncmp(token, kAfmKeywords[middle], PDW_AFM_TOKEN_SIZE);
    if (order == 0) return middle;
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return PDW_AFM_UNKNOWN;
}

// A whole number at the start of a text (as atoi), kept within 32 bits.
int32_t afm_int(const char* text) {
  long value = strtol(text, NULL, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

// A real at the start of a text (as atof), kept within PDW_AFM_REAL_LIMIT.
float afm_real(const char* text) {
  double value = strtod(text, NULL);
  if (isnan(value)) return 0.0f;
  if (value > PDW_AFM_REAL_LIMIT) return (float)PDW_AFM_REAL_LIMIT;
  if (value < -PDW_AFM_REAL_LIMIT) return (float)-PDW_AFM_REAL_LIMIT;
  return (float)value;
}

// The next token as a whole number or a real (0 when there is none).
int32_t afm_next_int(PdwAfmReader* reader) {
  afm_next(reader);
  return afm_int(reader->token);
}
float afm_next_real(PdwAfmReader* reader) {
  afm_next(reader);
  return afm_real(reader->token);
}

// Replaces a heap text by a copy of text. Result 1, or 0 without memory.
int afm_set_text(PdwContext* ctx, char** field, const char* text) {
  char* copy = pdw_strdup_bytes(ctx, text);
  if (!copy) return 0;
  pdw_free(ctx, *field);
  *field = copy;
  return 1;
}

// The vertical stem that a weight name implies.
int32_t afm_weight_stem(const char* weight) {
  for (size_t i = 0; i < sizeof pdw_afm_weight_stems / sizeof pdw_afm_weight_stems[0]; i++)
    if (strcmp(weight, pdw_afm_weight_stems[i].weight) == 0) return pdw_afm_weight_stems[i].stem;
  return PDW_AFM_DEFAULT_STEM;
}

// Header results.
#define PDW_AFM_HEADER_METRICS 0  // the character metrics start
#define PDW_AFM_HEADER_METRICS_AFTER_ERROR (-1)
#define PDW_AFM_HEADER_END 1     // the end of the font metrics
#define PDW_AFM_HEADER_EOF (-2)  // the end of the file
#define PDW_AFM_HEADER_NO_MEMORY (-3)

// Reads header keywords until the character metrics, the end of the font
// metrics or the end of the file; sets the default stem when none was read.
int afm_read_header(PdwAfmReader* reader, PdwFontEntry* entry) {
  PdwContext* ctx = reader->ctx;
  int header_error = 0;
  int stem_read = 0;
  int32_t weight_stem = PDW_AFM_DEFAULT_STEM;
  int result = PDW_AFM_HEADER_EOF;
  while (afm_next(reader)) {
    int keyword = afm_keyword(reader->token);
    if (keyword == PDW_AFM_START_CHAR_METRICS) {
      result = header_error ? PDW_AFM_HEADER_METRICS_AFTER_ERROR : PDW_AFM_HEADER_METRICS;
      break;
    }
    if (keyword == PDW_AFM_END_FONT_METRICS) {
      result = PDW_AFM_HEADER_END;
      break;
    }
    int ok = 1;
    switch (keyword) {
      case PDW_AFM_ASCENDER:
        entry->ascent = afm_next_int(reader);
        break;
      case PDW_AFM_CAP_HEIGHT:
        entry->cap_height = afm_next_int(reader);
        break;
      case PDW_AFM_DESCENDER:
        entry->descent = afm_next_int(reader);
        break;
      case PDW_AFM_X_HEIGHT:
        entry->x_height = afm_next_int(reader);
        break;
      case PDW_AFM_STD_VW:
        entry->stem_v = afm_next_int(reader);
        stem_read = 1;
        break;
      case PDW_AFM_STD_HW:
        entry->stem_h = afm_next_int(reader);
        break;
      case PDW_AFM_UNDERLINE_POSITION:
        entry->underline_position = afm_next_int(reader);
        break;
      case PDW_AFM_UNDERLINE_THICKNESS:
        entry->underline_thickness = afm_next_int(reader);
        break;
      case PDW_AFM_FONT_BBOX:
        for (int i = 0; i < 4; i++) entry->bbox[i] = afm_next_real(reader);
        break;
      case PDW_AFM_FONT_NAME:
        afm_next(reader);
        ok = afm_set_text(ctx, &entry->name, reader->token);
        break;
      case PDW_AFM_ITALIC_ANGLE:
        entry->italic_angle = afm_next_real(reader);
        break;
      case PDW_AFM_IS_FIXED_PITCH:
        afm_next(reader);
        entry->fixed_pitch = strcmp(reader->token, "false") != 0;
        break;
      case PDW_AFM_CHAR_WIDTH:
        afm_next(reader);
        afm_next(reader);
        entry->fixed_pitch = 1;
        break;
      case PDW_AFM_ENCODING_SCHEME:
        afm_next(reader);
        ok = afm_set_text(ctx, &entry->encoding_scheme,
                          strcmp(reader->token, PDW_AFM_STANDARD_SCHEME_ALIAS) == 0
                              ? PDW_SCHEME_STANDARD
                              : reader->token);
        break;
      case PDW_AFM_WEIGHT:
        afm_rest_of_line(reader);
        weight_stem = afm_weight_stem(reader->token);
        break;
      case PDW_AFM_FAMILY_NAME: {
        afm_rest_of_line(reader);
        size_t n = strlen(reader->token);
        if (n > 3 && strcmp(reader->token + n - 3, " MM") == 0)
          entry->type = PDW_FONT_MULTIPLE_MASTER;
        break;
      }
      case PDW_AFM_COMMENT:
      case PDW_AFM_FULL_NAME:
      case PDW_AFM_NOTICE:
      case PDW_AFM_VERSION:
        afm_rest_of_line(reader);
        break;
      case PDW_AFM_START_FONT_METRICS:
      case PDW_AFM_CHARACTER_SET:
      case PDW_AFM_CHARACTERS:
        afm_next(reader);
        break;
      default:
        header_error = 1;
        break;
    }
    if (!ok) {
      result = PDW_AFM_HEADER_NO_MEMORY;
      break;
    }
  }
  if (!stem_read) entry->stem_v = weight_stem;
  return result;
}

// Makes room for one more character metric (capacity doubles, never beyond
// the declared count). Result 1, or 0 without memory.
int afm_grow_metrics(PdwContext* ctx, PdwFontEntry* entry, int32_t* capacity, int32_t declared) {
  if (entry->metric_count < *capacity) return 1;
  int64_t grown = *capacity ? (int64_t)*capacity * 2 : 64;
  if (grown > declared) grown = declared;
  PdwAfmCharMetric* metrics =
      (PdwAfmCharMetric*)pdw_realloc_array(ctx, entry->metrics, (size_t)grown, sizeof *metrics);
  if (!metrics) return 0;
  memset(metrics + *capacity, 0, (size_t)(grown - *capacity) * sizeof *metrics);
  entry->metrics = metrics;
  *capacity = (int32_t)grown;
  return 1;
}

// Appends a ligature (successor, ligature glyph) to a metric's list.
int afm_add_ligature(PdwContext* ctx, PdwAfmCharMetric* metric, const char* successor,
                     const char* ligature) {
  PdwAfmLigature* node = (PdwAfmLigature*)pdw_alloc(ctx, sizeof *node);
  if (!node) return 0;
  node->successor = pdw_strdup_bytes(ctx, successor);
  node->ligature = pdw_strdup_bytes(ctx, ligature);
  PdwAfmLigature** link = &metric->ligatures;
  while (*link) link = &(*link)->next;
  *link = node;  // linked first, so that the metric frees it whatever failed
  return node->successor && node->ligature;
}

// Section results.
#define PDW_AFM_SECTION_OK 0
#define PDW_AFM_SECTION_ERROR (-1)
#define PDW_AFM_SECTION_EOF (-2)
#define PDW_AFM_SECTION_END_FONT 1

// Reads the character metrics (declared: the count after the start
// keyword). Metrics are kept as they are read; a metric keyword before the
// first code keyword is ignored.
int afm_read_metrics(PdwAfmReader* reader, PdwFontEntry* entry, int32_t declared) {
  PdwContext* ctx = reader->ctx;
  int32_t capacity = 0;
  int error = 0;
  char successor[PDW_AFM_TOKEN_SIZE];
  while (afm_next(reader)) {
    PdwAfmCharMetric* metric =
        entry->metric_count > 0 ? &entry->metrics[entry->metric_count - 1] : NULL;
    switch (afm_keyword(reader->token)) {
      case PDW_AFM_C:
        if (entry->metric_count >= declared) return PDW_AFM_SECTION_ERROR;
        if (!afm_grow_metrics(ctx, entry, &capacity, declared)) return PDW_AFM_SECTION_ERROR;
        metric = &entry->metrics[entry->metric_count++];
        metric->code = afm_next_int(reader);
        break;
      case PDW_AFM_WX: {
        int32_t width = afm_next_int(reader);
        if (metric) metric->x_width = width;
        break;
      }
      case PDW_AFM_W: {
        int32_t x = afm_next_int(reader);
        int32_t y = afm_next_int(reader);
        if (metric) {
          metric->x_width = x;
          metric->y_width = y;
        }
        break;
      }
      case PDW_AFM_N:
        afm_next(reader);
        if (metric && !afm_set_text(ctx, &metric->name, reader->token))
          return PDW_AFM_SECTION_ERROR;
        break;
      case PDW_AFM_B:
        for (int i = 0; i < 4; i++) {
          int32_t value = afm_next_int(reader);
          if (metric) metric->bbox[i] = (float)value;
        }
        break;
      case PDW_AFM_L:
        afm_next(reader);
        memcpy(successor, reader->token, sizeof successor);
        afm_next(reader);
        if (metric && !afm_add_ligature(ctx, metric, successor, reader->token))
          return PDW_AFM_SECTION_ERROR;
        break;
      case PDW_AFM_COMMENT:
        afm_rest_of_line(reader);
        break;
      case PDW_AFM_END_CHAR_METRICS:
        return !error && entry->metric_count == declared ? PDW_AFM_SECTION_OK
                                                         : PDW_AFM_SECTION_ERROR;
      case PDW_AFM_END_FONT_METRICS:
        return PDW_AFM_SECTION_END_FONT;
      default:
        error = 1;
        break;
    }
  }
  return PDW_AFM_SECTION_EOF;
}

// Skips a counted section up to one of its end keywords. Result 0 at its
// end, 1 at the end of the font metrics, -1 at the end of the file.
int afm_skip_section(PdwAfmReader* reader, int end, int other_end) {
  afm_next(reader);  // the count
  while (afm_next(reader)) {
    int keyword = afm_keyword(reader->token);
    if (keyword == PDW_AFM_END_FONT_METRICS) return 1;
    if (keyword == end || keyword == other_end) return 0;
  }
  return -1;
}

// Reads the rest of the file up to the end of the font metrics, skipping
// kerning and composite data. Result 1, or 0 at the end of the file.
int afm_read_trailer(PdwAfmReader* reader) {
  while (afm_next(reader)) {
    int skipped = 0;
    switch (afm_keyword(reader->token)) {
      case PDW_AFM_END_FONT_METRICS:
        return 1;
      case PDW_AFM_START_COMPOSITES:
        skipped = afm_skip_section(reader, PDW_AFM_END_COMPOSITES, PDW_AFM_END_COMPOSITES);
        break;
      case PDW_AFM_START_KERN_PAIRS:
        skipped = afm_skip_section(reader, PDW_AFM_END_KERN_PAIRS, PDW_AFM_END_KERN_DATA);
        break;
      case PDW_AFM_START_TRACK_KERN:
        skipped = afm_skip_section(reader, PDW_AFM_END_TRACK_KERN, PDW_AFM_END_KERN_DATA);
        break;
      default:
        break;
    }
    if (skipped != 0) return skipped > 0;
  }
  return 0;
}

}  // namespace

// Parses an open AFM file into the entry (defaults first). Result 1, or 0
// when the file ends early or a section is malformed; the entry keeps what
// was read.
int pdw_parse_afm(PdwContext* ctx, FILE* file, PdwFontEntry* entry) {
  pdw_reset_font_entry(ctx, entry);
  entry->type = PDW_FONT_TYPE1;
  PdwAfmReader* reader = (PdwAfmReader*)pdw_alloc(ctx, sizeof *reader);
  if (!reader) return 0;
  reader->ctx = ctx;
  reader->file = file;
  int ok = 1;
  int header = afm_read_header(reader, entry);
  if (header == PDW_AFM_HEADER_EOF || header == PDW_AFM_HEADER_NO_MEMORY) {
    ok = 0;
  } else if (header != PDW_AFM_HEADER_END) {
    int32_t declared = afm_next_int(reader);
    if (declared < 0) declared = 0;
    int section = afm_read_metrics(reader, entry, declared);
    if (section < 0)
      ok = 0;
    else if (section == PDW_AFM_SECTION_OK)
      ok = afm_read_trailer(reader);
  }
  pdw_free(ctx, reader);
  if (ok && !entry->encoding_scheme)
    ok = afm_set_text(ctx, &entry->encoding_scheme, PDW_SCHEME_FONT_SPECIFIC);
  return ok;
}

namespace {

// The x width of the first metric with that glyph name, or fallback.
int32_t afm_width_of(const PdwFontEntry* entry, const char* name, int32_t fallback) {
  if (!name) return fallback;
  for (int32_t i = 0; i < entry->metric_count; i++)
    if (entry->metrics[i].name && strcmp(entry->metrics[i].name, name) == 0)
      return entry->metrics[i].x_width;
  return fallback;
}

}  // namespace

// Fills the entry from an AFM file; 0 only when the file cannot be opened,
// or memory for what it holds cannot be had (reported, code 1): a font
// would be measured without some of its metrics.
int pdw_load_afm_font(PdwContext* ctx, PdwFontEntry* entry, const char* font_name, int32_t encoding,
                      const char* path) {
  if (!pdw_context_valid(ctx) || !entry || !font_name || !path) return 0;
  FILE* file = NULL;
  if (pdw_open_regular_file(ctx, path, "r", &file) != PDW_FILE_OPENED) return 0;
  uint32_t mark = pdw_memory_mark(ctx);
  int parsed = pdw_parse_afm(ctx, file, entry);
  fclose(file);
  // A file without a font name: the font keeps the requested one.
  int named = entry->name != NULL;
  if (!named) entry->name = pdw_strdup_bytes(ctx, font_name);
  if (pdw_report_refused_memory(ctx, mark, "no memory to read %s", path)) return 0;
  if (!parsed) pdw_signal_error(ctx, PDW_ERR_STATE, "%s", path);
  if (entry->metric_count == 0) pdw_signal_error(ctx, PDW_ERR_STATE, "%s", path);
  if (named && strcmp(entry->name, font_name) != 0)
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "%s", path);
  entry->encoding = encoding;
  int32_t fallback = afm_width_of(entry, "space", 250);
  if (encoding >= 0) {
    PdwEncoding* slot = pdw_encoding_at(ctx, encoding);
    for (int code = 0; code < 256; code++)
      entry->widths[code] = afm_width_of(entry, slot ? slot->glyph_names[code] : NULL, fallback);
  } else {
    for (int code = 0; code < 256; code++) entry->widths[code] = fallback;
    for (int32_t i = 0; i < entry->metric_count; i++) {
      int32_t code = entry->metrics[i].code;
      if (code >= 0 && code <= 255) entry->widths[code] = entry->metrics[i].x_width;
    }
  }
  pdw_compute_font_flags(ctx, entry);
  return 1;
}
