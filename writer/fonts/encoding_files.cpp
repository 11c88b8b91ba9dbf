// Encoding slots and encoding files: loading a file of Unicode values or
// glyph names into the first free slot, and freeing loaded encodings.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// 1 for one of the constant built-in encodings.
int is_builtin_encoding(const PdwEncoding* encoding) {
  return encoding >= pdw_builtin_encodings &&
         encoding < pdw_builtin_encodings + PDW_BUILTIN_ENCODINGS;
}

}  // namespace

// Frees one loaded encoding record; built-in encodings are left alone.
void pdw_free_encoding(PdwContext* ctx, PdwEncoding* encoding) {
  if (!encoding || is_builtin_encoding(encoding)) return;
  pdw_free(ctx, (void*)encoding->name);
  pdw_free(ctx, (void*)encoding->unicode);
  for (int code = 0; code < 256; code++) pdw_free(ctx, (void*)encoding->glyph_names[code]);
  pdw_free(ctx, encoding);
}

// Frees the loaded encodings (slots 3..127) and clears their slots.
void pdw_free_encodings(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  for (int i = PDW_BUILTIN_ENCODINGS; i < PDW_ENCODING_SLOTS; i++) {
    pdw_free_encoding(ctx, ctx->encodings.slots[i]);
    ctx->encodings.slots[i] = NULL;
  }
}

// Frees the loaded encodings and puts the built-in ones into slots 0..2.
void pdw_reset_encodings(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  pdw_free_encodings(ctx);
  for (int i = 0; i < PDW_BUILTIN_ENCODINGS; i++)
    ctx->encodings.slots[i] = &pdw_builtin_encodings[i];
}

// The encoding in a slot; null for an empty slot or an index outside 0..127.
PdwEncoding* pdw_encoding_at(PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx) || index < 0 || index >= PDW_ENCODING_SLOTS) return NULL;
  return ctx->encodings.slots[index];
}

namespace {

// Skips white space, as a blank in a scan format does.
const char* skip_space(const char* p) {
  while (isspace((unsigned char)*p)) p++;
  return p;
}

// Reads "0x" and a hexadecimal number at *cursor. Result 1 (value and
// cursor set) or 0 when the text does not start so.
int scan_prefixed_hex(const char** cursor, unsigned long* value) {
  const char* p = *cursor;
  if (p[0] != '0' || p[1] != 'x') return 0;
  p += 2;
  char* end;
  unsigned long v = strtoul(p, &end, 16);
  if (end == p) return 0;
  *value = v;
  *cursor = end;
  return 1;
}

// Reads a code after a value or name: "0x<hex>", failing that a decimal
// number. Result 1 and the code when it lies in 0..255, else 0.
int scan_code(const char* p, int* code) {
  p = skip_space(p);
  unsigned long hex;
  if (scan_prefixed_hex(&p, &hex)) {
    if (hex > 255) return 0;
    *code = (int)hex;
    return 1;
  }
  char* end;
  long decimal = strtol(p, &end, 10);
  if (end == p || decimal < 0 || decimal > 255) return 0;
  *code = (int)decimal;
  return 1;
}

// Copies a text into a slot's glyph name, replacing the earlier one.
// Result 1, or -1 when memory cannot be had.
int set_glyph_name(PdwContext* ctx, PdwEncoding* encoding, int code, const char* name,
                   size_t length) {
  char* copy = NULL;
  if (name) {
    copy = (char*)pdw_alloc(ctx, length + 1);
    if (!copy) return -1;
    memcpy(copy, name, length);
    copy[length] = 0;
  }
  pdw_free(ctx, (void*)encoding->glyph_names[code]);
  encoding->glyph_names[code] = copy;
  return 1;
}

// One line of a Unicode file: "0x<value> 0x<code>" or "0x<value> <code>".
// A value without a glyph name is reported (code 11) and the code keeps no
// name; a value above 0xFFFF, which the 16-bit table cannot hold, is
// reported likewise and stored as 0. Result 1, 0 for a bad line, -1 when
// memory cannot be had.
int read_unicode_line(PdwContext* ctx, PdwEncoding* encoding, uint16_t* unicode, const char* line,
                      const char* path) {
  const char* p = skip_space(line);
  unsigned long value;
  int code;
  if (!scan_prefixed_hex(&p, &value) || !scan_code(p, &code)) return 0;
  const char* name = NULL;
  if (value > 0xFFFF) {
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "value above 0xFFFF in %s", path);
    value = 0;
  } else if (value) {
    name = pdw_unicode_to_glyph_name(ctx, (unsigned)value);
    if (!name) pdw_signal_error(ctx, PDW_ERR_LIMIT, "0x%04X %s", (int)value, path);
  }
  unicode[code] = (uint16_t)value;
  return set_glyph_name(ctx, encoding, code, name, name ? strlen(name) : 0);
}

// One line of a glyph-name file: "<name> 0x<code>" or "<name> <code>".
// Result 1, 0 for a bad line, -1 when memory cannot be had.
int read_glyph_name_line(PdwContext* ctx, PdwEncoding* encoding, const char* line) {
  const char* name = skip_space(line);
  const char* end = name;
  while (*end && !isspace((unsigned char)*end)) end++;
  int code;
  if (end == name || !scan_code(end, &code)) return 0;
  return set_glyph_name(ctx, encoding, code, name, (size_t)(end - name));
}

// 1 when a line starts with "0x" and a hexadecimal number: the file lists
// Unicode values.
int is_unicode_line(const char* line) {
  const char* p = skip_space(line);
  unsigned long value;
  return scan_prefixed_hex(&p, &value);
}

// Reads the lines of an open encoding file into the record. Result 1, 0
// with the failing line's number, or -1 when memory cannot be had.
int read_encoding_lines(PdwContext* ctx, FILE* file, PdwEncoding* encoding, const char* path,
                        int* line_number) {
  uint16_t* unicode = NULL;
  int kind_known = 0;
  char* line;
  int no_memory = 0;
  *line_number = 0;
  while ((line = pdw_read_resource_line(ctx, file, &no_memory)) != NULL) {
    ++*line_number;
    int ok = 1;
    if (line[0] != '\r') {
      if (!kind_known) {
        kind_known = 1;
        if (is_unicode_line(line)) {
          unicode = (uint16_t*)pdw_alloc_array(ctx, 256, sizeof(uint16_t));
          encoding->unicode = unicode;
          if (!unicode) ok = -1;
        }
      }
      if (ok > 0)
        ok = unicode ? read_unicode_line(ctx, encoding, unicode, line, path)
                     : read_glyph_name_line(ctx, encoding, line);
    }
    pdw_free(ctx, line);
    if (ok <= 0) return ok;
  }
  return no_memory ? -1 : 1;
}

}  // namespace

int32_t pdw_free_encoding_slot(PdwContext* ctx, const char* name) {
  int32_t slot = PDW_BUILTIN_ENCODINGS;
  while (slot < PDW_ENCODING_SLOTS && ctx->encodings.slots[slot]) slot++;
  if (slot < PDW_ENCODING_SLOTS) return slot;
  pdw_signal_error(ctx, PDW_ERR_FORMAT, "no free encoding slot for %s", name);
  return PDW_ENCODING_LOAD_FAILED;
}

// Loads an encoding file into the first free slot; result the slot index,
// or PDW_ENCODING_LOAD_FAILED with no slot taken.
int pdw_load_encoding_file(PdwContext* ctx, const char* path, const char* name) {
  if (!pdw_context_valid(ctx) || !path || !name) return PDW_ENCODING_LOAD_FAILED;
  int32_t slot = pdw_free_encoding_slot(ctx, name);
  if (slot < 0) return PDW_ENCODING_LOAD_FAILED;
  PdwEncoding* encoding = (PdwEncoding*)pdw_alloc(ctx, sizeof *encoding);
  if (!encoding) {
    pdw_report_no_memory_to_read(ctx, path);
    return PDW_ENCODING_LOAD_FAILED;
  }
  encoding->name = pdw_strdup_bytes(ctx, name);
  if (!encoding->name) {
    pdw_free_encoding(ctx, encoding);
    pdw_report_no_memory_to_read(ctx, path);
    return PDW_ENCODING_LOAD_FAILED;
  }
  FILE* file = NULL;
  int opened = pdw_open_regular_file(ctx, path, "r", &file);
  if (opened != PDW_FILE_OPENED) {
    pdw_free_encoding(ctx, encoding);
    if (opened == PDW_FILE_NOT_OPENED) pdw_signal_error(ctx, PDW_ERR_IO, "%s", path);
    return PDW_ENCODING_LOAD_FAILED;
  }
  int line_number;
  int ok = read_encoding_lines(ctx, file, encoding, path, &line_number);
  fclose(file);
  if (ok <= 0) {
    pdw_free_encoding(ctx, encoding);
    // Memory that cannot be had is no fault of the file's.
    if (ok < 0)
      pdw_report_no_memory_to_read(ctx, path);
    else
      pdw_signal_error(ctx, PDW_ERR_IO, "%d %s", line_number, path);
    return PDW_ENCODING_LOAD_FAILED;
  }
  ctx->encodings.slots[slot] = encoding;
  return slot;
}
