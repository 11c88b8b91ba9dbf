// Tokens of the existing file read through a raw window: blanks and
// comments, keywords, digit runs, the extent of one value, and copying a
// value into a NUL-free text. Every read is bounded by the file's size.
#include <ctype.h>
#include <string.h>

#include "writer/core/context.h"

int64_t pdw_raw_skip_blanks(PdwRawFile* file, int64_t at) {
  for (;;) {
    int c = pdw_raw_byte(file, at);
    if (c < 0) return at < file->size ? at : file->size;
    if (c == '%') {
      while ((c = pdw_raw_byte(file, at)) >= 0 && c != '\r' && c != '\n') at++;
      continue;
    }
    if (!pdw_syntax_is_white(c)) return at;
    at++;
  }
}

int pdw_raw_keyword(PdwRawFile* file, int64_t at, const char* keyword) {
  size_t n = strlen(keyword);
  for (size_t i = 0; i < n; i++) {
    int c = pdw_raw_byte(file, at + (int64_t)i);
    if (c < 0 || tolower(c) != tolower((unsigned char)keyword[i])) return 0;
  }
  int next = pdw_raw_byte(file, at + (int64_t)n);
  return next < 0 || pdw_syntax_is_white(next) || pdw_syntax_is_delimiter(next);
}

int pdw_raw_digits(PdwRawFile* file, int64_t* at, int64_t* value, int* digits) {
  const int64_t kCap = 1000000000000000LL;
  int64_t v = 0;
  int n = 0;
  int c;
  while (pdw_syntax_is_digit(c = pdw_raw_byte(file, *at))) {
    v = v >= kCap ? kCap : v * 10 + (c - '0');
    n++;
    (*at)++;
  }
  *value = v;
  if (digits) *digits = n;
  return n > 0;
}

int64_t pdw_raw_value_end(PdwRawFile* file, int64_t at, int64_t limit) {
  at = pdw_raw_skip_blanks(file, at);
  int64_t stop = limit > 0 && at + limit < file->size ? at + limit : file->size;
  // The value's bytes are gathered from the windows, more each round, until
  // the scanner finds its end inside them with room to spare (a number run
  // to the edge of the bytes could be the start of a reference).
  PdwText bytes;
  pdw_text_init(&bytes);
  int64_t want = 4096;
  int64_t result = -1;
  for (;;) {
    int64_t have = (int64_t)bytes.length;
    int64_t upto = stop - at < want ? stop - at : want;
    if (upto <= 0) break;
    if (upto > have && !pdw_text_reserve(file->ctx, &bytes, (size_t)(upto - have))) break;
    int64_t got = have;
    for (; got < upto; got++) {
      int c = pdw_raw_byte(file, at + got);
      if (c < 0) break;
      bytes.data[got] = (char)c;
    }
    bytes.length = (size_t)got;
    if (got < upto) stop = at + got;  // a byte that cannot be read ends the bytes
    int whole = got == stop - at;
    const char* end = bytes.data + bytes.length;
    int kind = 0;
    const char* start = NULL;
    const char* after = pdw_syntax_value(bytes.data, end, &start, &kind);
    // A stray closing delimiter is no value however many bytes follow.
    if (!after && start && start < end && (*start == ')' || *start == ']' || *start == '>')) break;
    int open_ended = kind == PDW_SYNTAX_TOKEN || kind == PDW_SYNTAX_NAME;
    if (after && (whole || !open_ended || end - after > 64)) {
      result = at + (after - bytes.data);
      break;
    }
    if (whole) break;
    want *= 2;
  }
  pdw_text_free(file->ctx, &bytes);
  return result;
}

namespace {

// Bytes gathered for a text, appended in chunks.
struct PdwCopyChunk {
  char bytes[512];
  size_t length;
};

int copy_put(PdwContext* ctx, PdwText* text, PdwCopyChunk* chunk, const char* bytes, size_t n) {
  if (chunk->length + n > sizeof chunk->bytes) {
    if (!pdw_text_append(ctx, text, chunk->bytes, chunk->length)) return 0;
    chunk->length = 0;
  }
  memcpy(chunk->bytes + chunk->length, bytes, n);
  chunk->length += n;
  return 1;
}

}  // namespace

int pdw_raw_copy_value(PdwRawFile* file, int64_t from, int64_t to, PdwText* text) {
  PdwContext* ctx = file->ctx;
  PdwCopyChunk chunk;
  chunk.length = 0;
  int literal = 0;  // nesting depth inside a literal string
  int hex = 0;
  for (int64_t at = from; at < to; at++) {
    int c = pdw_raw_byte(file, at);
    if (c < 0) return 0;
    char b = (char)c;
    int ok;
    if (literal) {
      if (c == '\\') {
        int e = pdw_raw_byte(file, at + 1);
        if (e < 0 || at + 1 >= to) return 0;
        at++;
        char pair[2] = {'\\', (char)e};
        ok =
            e == 0 ? copy_put(ctx, text, &chunk, "\\000", 4) : copy_put(ctx, text, &chunk, pair, 2);
      } else if (c == 0) {
        ok = copy_put(ctx, text, &chunk, "\\000", 4);
      } else {
        if (c == '(') literal++;
        if (c == ')') literal--;
        ok = copy_put(ctx, text, &chunk, &b, 1);
      }
    } else if (hex) {
      if (c == '>') hex = 0;
      ok = c == 0 || copy_put(ctx, text, &chunk, &b, 1);
    } else if (c == '%') {
      // A comment goes; its line end stays.
      while (at + 1 < to && (c = pdw_raw_byte(file, at + 1)) >= 0 && c != '\r' && c != '\n') at++;
      ok = copy_put(ctx, text, &chunk, " ", 1);
    } else if (c == 0) {
      ok = copy_put(ctx, text, &chunk, " ", 1);
    } else {
      if (c == '(') literal = 1;
      if (c == '<') {
        int next = pdw_raw_byte(file, at + 1);
        if (next == '<') {
          ok = copy_put(ctx, text, &chunk, "<<", 2);
          at++;
          if (!ok) return 0;
          continue;
        }
        hex = 1;
      }
      ok = copy_put(ctx, text, &chunk, &b, 1);
    }
    if (!ok) return 0;
  }
  return pdw_text_append(ctx, text, chunk.bytes, chunk.length) && !text->failed;
}
