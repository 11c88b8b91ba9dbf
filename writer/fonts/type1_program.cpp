// Type 1 font programs as they are embedded: read from a PFB file (binary
// segments) or from the text form (clear text, then the encrypted part in
// hexadecimal or as raw bytes, then the trailer of zeros), and split into
// their three parts.
#include <string.h>

#include "writer/core/context.h"

namespace {

// Reports a file that is not a Type 1 program (code 2). Result 0.
int type1_refuse(PdwContext* ctx, PdwType1Program* program, const char* path, const char* why) {
  pdw_signal_error(ctx, PDW_ERR_IO, "%s: %s", path, why);
  pdw_free_type1_program(ctx, program);
  return 0;
}

// Reports memory that cannot be had for the program (code 1). Result 0.
int type1_no_memory(PdwContext* ctx, PdwType1Program* program, const char* path) {
  pdw_report_no_memory_to_read(ctx, path);
  pdw_free_type1_program(ctx, program);
  return 0;
}

// Appends bytes to a part (parts come in order). Result 1, or 0 without
// memory.
int type1_append(PdwContext* ctx, PdwType1Program* program, int part, const unsigned char* bytes,
                 size_t length) {
  if (!pdw_text_append(ctx, &program->bytes, bytes, length)) return 0;
  program->lengths[part] += length;
  return 1;
}

uint32_t pfb_length(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

// A PFB file: ASCII segments (the clear text), binary segments, ASCII
// segments (the trailer), then the end segment or the end of the file.
// Several segments of one part are joined; every length is checked
// against the file, and an unknown segment type refuses the file.
int pdw_read_type1_pfb(PdwContext* ctx, const unsigned char* data, size_t size,
                       PdwType1Program* program, const char* path) {
  size_t at = 0;
  int part = PDW_TYPE1_CLEAR_TEXT;
  while (at < size) {
    if (size - at < 2 || data[at] != PDW_PFB_MARKER)
      return type1_refuse(ctx, program, path, "bad segment header");
    int type = data[at + 1];
    at += 2;
    if (type == PDW_PFB_END) break;
    if (type != PDW_PFB_ASCII && type != PDW_PFB_BINARY)
      return type1_refuse(ctx, program, path, "unknown segment type");
    if (size - at < 4) return type1_refuse(ctx, program, path, "truncated segment");
    uint32_t length = pfb_length(data + at);
    at += 4;
    if (length > size - at) return type1_refuse(ctx, program, path, "segment beyond the file");
    if (type == PDW_PFB_BINARY) {
      if (part == PDW_TYPE1_TRAILER || program->lengths[PDW_TYPE1_CLEAR_TEXT] == 0)
        return type1_refuse(ctx, program, path, "binary segment out of order");
      part = PDW_TYPE1_BINARY;
    } else if (part == PDW_TYPE1_BINARY) {
      part = PDW_TYPE1_TRAILER;
    }
    if (!type1_append(ctx, program, part, data + at, length))
      return type1_no_memory(ctx, program, path);
    at += length;
  }
  if (program->lengths[PDW_TYPE1_BINARY] == 0)
    return type1_refuse(ctx, program, path, "no binary segment");
  return 1;
}

namespace {

int is_line_end(unsigned char c) {
  return c == '\r' || c == '\n';
}

// Where the encrypted part begins: after the line that starts with the
// eexec keyword (blanks and one line end after the keyword skipped). 0
// when no line starts with it.
size_t type1_binary_start(const unsigned char* data, size_t size) {
  const size_t n = strlen(PDW_TYPE1_EEXEC);
  for (size_t line = 0; line < size;) {
    if (size - line >= n && memcmp(data + line, PDW_TYPE1_EEXEC, n) == 0) {
      size_t at = line + n;
      while (at < size && (data[at] == ' ' || data[at] == '\t')) at++;
      if (at < size && data[at] == '\r') at++;
      if (at < size && data[at] == '\n') at++;
      return at;
    }
    while (line < size && !is_line_end(data[line])) line++;
    while (line < size && is_line_end(data[line])) line++;
  }
  return 0;
}

// 1 when data[at..] begins with four hexadecimal digits: the encrypted
// part is written in hexadecimal.
int type1_is_hex(const unsigned char* data, size_t size, size_t at) {
  if (size - at < 4) return 0;
  for (int i = 0; i < 4; i++)
    if (pdw_syntax_hex_value(data[at + i]) < 0) return 0;
  return 1;
}

// The hexadecimal encrypted part from at, decoded into the binary part
// (blanks skipped, a character that is neither refuses the file), up to a
// line made of zeros alone, where the trailer begins. Result the trailer's
// start, or 0 when the file is refused.
size_t type1_read_hex(PdwContext* ctx, const unsigned char* data, size_t size, size_t at,
                      PdwType1Program* program, const char* path) {
  unsigned char chunk[256];
  size_t n = 0;
  int high = -1;
  while (at < size) {
    size_t end = at;
    int zeros = 1;
    while (end < size && !is_line_end(data[end])) zeros &= data[end++] == '0';
    if (zeros && end > at) break;
    for (; at < end; at++) {
      int v = pdw_syntax_hex_value(data[at]);
      if (v < 0) {
        if (pdw_syntax_is_white(data[at])) continue;
        type1_refuse(ctx, program, path, "bad hexadecimal digit");
        return 0;
      }
      if (high < 0) {
        high = v;
        continue;
      }
      chunk[n++] = (unsigned char)(high << 4 | v);
      high = -1;
      if (n == sizeof chunk) {
        if (!type1_append(ctx, program, PDW_TYPE1_BINARY, chunk, n)) break;
        n = 0;
      }
    }
    if (program->bytes.failed) break;
    while (at < size && is_line_end(data[at])) at++;
  }
  if (!type1_append(ctx, program, PDW_TYPE1_BINARY, chunk, n)) {
    type1_no_memory(ctx, program, path);
    return 0;
  }
  return at;
}

// Where the trailer of a raw encrypted part begins: at the first of the
// zeros (blanks between them allowed) before the last closing operator; the
// end of the file when there is none.
size_t type1_trailer_start(const unsigned char* data, size_t size, size_t from) {
  const size_t n = strlen(PDW_TYPE1_CLEARTOMARK);
  size_t mark = size;
  for (size_t at = size; at >= from + n; at--) {
    if (memcmp(data + at - n, PDW_TYPE1_CLEARTOMARK, n) == 0) {
      mark = at - n;
      break;
    }
  }
  if (mark == size) return size;
  size_t at = mark;
  int zeros = 0;
  while (at > from && zeros < PDW_TYPE1_TRAILER_ZEROS) {
    unsigned char c = data[at - 1];
    if (c == '0')
      zeros++;
    else if (!pdw_syntax_is_white(c))
      break;
    at--;
  }
  return at;
}

}  // namespace

// The text form: the clear text up to and including the eexec line, the
// encrypted part (hexadecimal, decoded, or raw bytes) and the trailer.
int pdw_read_type1_pfa(PdwContext* ctx, const unsigned char* data, size_t size,
                       PdwType1Program* program, const char* path) {
  size_t binary = type1_binary_start(data, size);
  if (binary == 0) return type1_refuse(ctx, program, path, "no encrypted part");
  if (!type1_append(ctx, program, PDW_TYPE1_CLEAR_TEXT, data, binary))
    return type1_no_memory(ctx, program, path);
  size_t trailer;
  if (type1_is_hex(data, size, binary)) {
    trailer = type1_read_hex(ctx, data, size, binary, program, path);
    if (trailer == 0) return 0;
  } else {
    trailer = type1_trailer_start(data, size, binary);
    if (!type1_append(ctx, program, PDW_TYPE1_BINARY, data + binary, trailer - binary))
      return type1_no_memory(ctx, program, path);
  }
  if (program->lengths[PDW_TYPE1_BINARY] == 0)
    return type1_refuse(ctx, program, path, "empty encrypted part");
  if (!type1_append(ctx, program, PDW_TYPE1_TRAILER, data + trailer, size - trailer))
    return type1_no_memory(ctx, program, path);
  return 1;
}

int pdw_read_type1_program(PdwContext* ctx, const char* path, PdwType1Program* program) {
  memset(program, 0, sizeof *program);
  pdw_text_init(&program->bytes);
  FILE* file = NULL;
  int opened = pdw_open_regular_file(ctx, path, "rb", &file);
  if (opened != PDW_FILE_OPENED) {
    if (opened == PDW_FILE_NOT_OPENED)
      pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s", path ? path : "");
    return 0;
  }
  size_t size = 0;
  unsigned char* data = NULL;
  int read = pdw_read_whole_file(ctx, file, path, &data, &size);
  fclose(file);
  if (read != PDW_READ_DONE) {
    if (read != PDW_READ_NO_MEMORY) pdw_signal_error(ctx, PDW_ERR_IO, "cannot read %s", path);
    return 0;
  }
  int ok = size > 0 && data[0] == PDW_PFB_MARKER
               ? pdw_read_type1_pfb(ctx, data, size, program, path)
               : pdw_read_type1_pfa(ctx, data, size, program, path);
  pdw_free(ctx, data);
  return ok;
}

void pdw_free_type1_program(PdwContext* ctx, PdwType1Program* program) {
  pdw_text_free(ctx, &program->bytes);
  memset(program->lengths, 0, sizeof program->lengths);
}
