// Scanners over raw PDF text, in a NUL-terminated text or in a scan buffer
// refilled through the context's read callback. Every refilling scanner
// stops at the end of the data.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// The NUL that ends a text is no white space here: the scanners over
// NUL-terminated texts stop at it.
int pdw_is_whitespace(const char* p) {
  return *p != 0 && pdw_syntax_is_white((unsigned char)*p);
}

int pdw_is_delimiter(const char* p) {
  return pdw_syntax_is_delimiter((unsigned char)*p);
}

// Reads the next chunk into the buffer; at the end of the data the length
// becomes 0 and the buffer an empty text. Result 1 when bytes came.
int pdw_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor) {
  size_t got = 0;
  // A callback that reports more bytes than a chunk is treated as the end of data. The buffer
  // needs PDW_SCAN_CHUNK + 1 bytes for the NUL written after the bytes.
  if (pdw_context_valid(ctx) && ctx->io.read) got = ctx->io.read(ctx, buffer, PDW_SCAN_CHUNK);
  if (got > PDW_SCAN_CHUNK) got = 0;
  *length = got;
  buffer[got] = 0;
  *cursor = buffer;
  return got != 0;
}

namespace {

// 1 while the cursor is on a valid byte; refills when it has passed the
// last one. 0 at the end of the data.
int scan_ready(PdwContext* ctx, char* buffer, size_t* length, const char** cursor) {
  // Length 0 marks the data as ended. After a refill that got nothing, no later scan reads again.
  if (*length == 0) return 0;
  if (*cursor >= buffer + *length) return pdw_refill(ctx, buffer, length, cursor);
  return 1;
}

}  // namespace

int pdw_advance_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor) {
  if (!scan_ready(ctx, buffer, length, cursor)) return 0;
  (*cursor)++;
  return scan_ready(ctx, buffer, length, cursor);
}

long pdw_scan_int_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor) {
  // Every non-digit byte is skipped, signs included, so "-5" yields 5.
  while (scan_ready(ctx, buffer, length, cursor) && !pdw_syntax_is_digit((unsigned char)**cursor))
    (*cursor)++;
  long value = 0;
  while (scan_ready(ctx, buffer, length, cursor) && pdw_syntax_is_digit((unsigned char)**cursor)) {
    int d = **cursor - '0';
    // Clamps at PDW_SCAN_INT_MAX instead of overflowing. The comparison uses (max - d) / 10, so
    // value * 10 + d never exceeds the maximum.
    value = value > (PDW_SCAN_INT_MAX - d) / 10 ? PDW_SCAN_INT_MAX : value * 10 + d;
    (*cursor)++;
  }
  // A fraction and any further dots are consumed but ignored: "12.75" yields 12, with the cursor
  // after the 5.
  while (scan_ready(ctx, buffer, length, cursor) &&
         (pdw_syntax_is_digit((unsigned char)**cursor) || **cursor == '.')) {
    (*cursor)++;
  }
  return value;
}

// A digit run of more than 10 digits yields the number of all but its last
// 10 digits and leaves the cursor on those 10. A run cut by the end of the
// buffer is moved to the buffer start and the rest of the chunk read after
// it, so that the run is seen whole.
long pdw_scan_xref_offset_refill(PdwContext* ctx, char* buffer, size_t* length,
                                 const char** cursor) {
  while (scan_ready(ctx, buffer, length, cursor) && !pdw_syntax_is_digit((unsigned char)**cursor))
    (*cursor)++;
  // Returns 0 when the data ends before any digit.
  if (!scan_ready(ctx, buffer, length, cursor)) return 0;
  const char* end = buffer + *length;
  const char* run_end = *cursor;
  while (run_end < end && pdw_syntax_is_digit((unsigned char)*run_end)) run_end++;
  // The run touches the end of the buffer, so it may continue in the next chunk.
  if (run_end == end && ctx->io.read) {
    size_t kept = (size_t)(end - *cursor);
    // Moving the partial run to the front frees the rest of the buffer for the bytes that complete
    // it.
    memmove(buffer, *cursor, kept);
    *cursor = buffer;
    *length = kept;
    // Read until the run ends, the data ends or the buffer is full.
    while (*length < PDW_SCAN_CHUNK) {
      size_t room = PDW_SCAN_CHUNK - *length;
      size_t got = ctx->io.read(ctx, buffer + *length, room);
      if (got == 0 || got > room) break;
      size_t from = *length;
      *length += got;
      size_t i = from;
      while (i < *length && pdw_syntax_is_digit((unsigned char)buffer[i])) i++;
      // Stops reading as soon as a non-digit has arrived after the run.
      if (i < *length) break;
    }
    buffer[*length] = 0;
    end = buffer + *length;
    // The cursor is now the buffer start, so the run is measured again from there.
    run_end = buffer;
    while (run_end < end && pdw_syntax_is_digit((unsigned char)*run_end)) run_end++;
  }
  size_t run = (size_t)(run_end - *cursor);
  // For example, 15 digits "123456789012345" give take 5, value 12345, and the cursor left on
  // "6789012345". A run of 10 or fewer digits is taken whole.
  size_t take = run > 10 ? run - 10 : run;
  long value = 0;
  for (size_t i = 0; i < take; i++) {
    int d = (*cursor)[i] - '0';
    value = value > (PDW_SCAN_INT_MAX - d) / 10 ? PDW_SCAN_INT_MAX : value * 10 + d;
  }
  *cursor += take;
  // Only after a whole run are dots skipped, and only the dots: "12.5" yields 12 with the cursor
  // on "5".
  if (run <= 10) {
    while (scan_ready(ctx, buffer, length, cursor) && **cursor == '.') (*cursor)++;
  }
  return value;
}

int pdw_skip_blanks_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor) {
  while (scan_ready(ctx, buffer, length, cursor)) {
    // pdw_is_whitespace does not count NUL, so NUL is tested on its own here. Both are skipped,
    // and the result is the first other byte, or -1 at the end of data.
    if (**cursor != 0 && !pdw_is_whitespace(*cursor)) return (unsigned char)**cursor;
    (*cursor)++;
  }
  return -1;
}

int pdw_skip_to_delimiter_refill(PdwContext* ctx, char* buffer, size_t* length,
                                 const char** cursor) {
  while (scan_ready(ctx, buffer, length, cursor)) {
    // NUL stops here as well as white space and delimiters. The result is the byte stopped on, or
    // -1 at the end of data.
    if (**cursor == 0 || pdw_is_whitespace(*cursor) || pdw_is_delimiter(*cursor))
      return (unsigned char)**cursor;
    (*cursor)++;
  }
  return -1;
}

int pdw_skip_to_char_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                            int c) {
  while (scan_ready(ctx, buffer, length, cursor)) {
    if ((unsigned char)**cursor == (unsigned char)c) return 1;
    (*cursor)++;
  }
  return 0;
}

int pdw_skip_to_either_char_refill(PdwContext* ctx, char* buffer, size_t* length,
                                   const char** cursor, int first, int second) {
  while (scan_ready(ctx, buffer, length, cursor)) {
    unsigned char c = (unsigned char)**cursor;
    // first is tested before second, so when both are the same byte the result is 0.
    if (c == (unsigned char)first) return 0;
    if (c == (unsigned char)second) return 1;
    (*cursor)++;
  }
  return -1;
}

int pdw_reload_at_object(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                         int32_t object_number) {
  // The previous length, clamped to one chunk, sets how much to read. Every failure leaves the
  // buffer empty with length 0, which scan_ready reads as the end of data.
  size_t want = *length;
  if (want == 0 || want > PDW_SCAN_CHUNK) want = PDW_SCAN_CHUNK;
  *length = 0;
  buffer[0] = 0;
  *cursor = buffer;
  if (!pdw_context_valid(ctx) || !ctx->io.seek || !ctx->io.read) return 0;
  long offset = 0;
  // Object number 0 means offset 0, the start of the file.
  if (object_number != 0) {
    const PdwExistingFile* ex = &ctx->existing;
    if (object_number < 0 || object_number >= ex->old_capacity || !ex->old_offsets ||
        ex->old_offsets[object_number] < 0) {
      return 0;
    }
    offset = (long)ex->old_offsets[object_number];
  }
  if (!ctx->io.seek(ctx, offset, PDW_SEEK_START)) return 0;
  size_t got = ctx->io.read(ctx, buffer, want);
  if (got > want) got = 0;
  *length = got;
  buffer[got] = 0;
  return got != 0;
}

int pdw_reload_object_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                             int32_t object_number) {
  *length = PDW_SCAN_CHUNK;
  return pdw_reload_at_object(ctx, buffer, length, cursor, object_number);
}

long pdw_scan_int(const char** cursor) {
  const char* p = *cursor;
  while (*p && !pdw_syntax_is_digit((unsigned char)*p)) p++;
  long value = 0;
  while (pdw_syntax_is_digit((unsigned char)*p)) {
    int d = *p - '0';
    value = value > (PDW_SCAN_INT_MAX - d) / 10 ? PDW_SCAN_INT_MAX : value * 10 + d;
    p++;
  }
  while (pdw_syntax_is_digit((unsigned char)*p) || *p == '.') p++;
  *cursor = p;
  return value;
}

int pdw_advance(const char** cursor) {
  // Never steps past the terminating NUL.
  if (**cursor == 0) return 0;
  (*cursor)++;
  return 1;
}

void pdw_skip_whitespace(const char** cursor) {
  while (pdw_is_whitespace(*cursor)) (*cursor)++;
}

int pdw_skip_to_delimiter(const char** cursor) {
  while (**cursor && !pdw_is_whitespace(*cursor) && !pdw_is_delimiter(*cursor)) (*cursor)++;
  return (unsigned char)**cursor;
}

int pdw_find_in_object(const char** cursor, const char* text) {
  size_t n = strlen(text);
  const char* p = *cursor;
  while (*p) {
    // "endobj" is tested before text at each position, so the search never leaves the object. The
    // result is 0 with the cursor on "endobj" or on the NUL, and 1 with the cursor on text.
    if (strncmp(p, "endobj", 6) == 0) {
      *cursor = p;
      return 0;
    }
    // An empty text never matches.
    if (n && strncmp(p, text, n) == 0) {
      *cursor = p;
      return 1;
    }
    p++;
  }
  *cursor = p;
  return 0;
}

int pdw_find_text(const char** cursor, const char* text) {
  const char* hit = strstr(*cursor, text);
  if (!hit) return 0;
  *cursor = hit;
  return 1;
}

namespace {

int span_match(const char* p, const char* end, const char* text, size_t n) {
  return n && (size_t)(end - p) >= n && memcmp(p, text, n) == 0;
}

}  // namespace

int pdw_find_in_span(PdwContext*, const char* data, size_t length, const char** cursor,
                     const char* text, const char* stop) {
  const char* end = data + length;
  size_t n = strlen(text);
  size_t m = stop ? strlen(stop) : 0;
  for (const char* p = *cursor; p < end; p++) {
    // stop is tested first at each position, giving -2 when it comes before text. Both must fit
    // wholly inside the span. On -1 or -2 the cursor is unchanged.
    if (span_match(p, end, stop ? stop : "", m)) return -2;
    if (span_match(p, end, text, n)) {
      *cursor = p;
      return 0;
    }
  }
  return -1;
}

int pdw_find_matching_close(const char* text, const char* open, const char* close,
                            const char** result) {
  size_t no = strlen(open);
  size_t nc = strlen(close);
  const char* p = text;
  pdw_skip_whitespace(&p);
  // The text must begin, after white space, with open. The end found by pdw_syntax_container_end
  // must then finish with close, as in "<<" and ">>".
  if (!no || !nc || strncmp(p, open, no) != 0) return 0;
  const char* end = pdw_syntax_container_end(p, p + strlen(p));
  if (!end || strncmp(end - nc, close, nc) != 0) return 0;
  *result = end;
  return 1;
}

long pdw_copy_object_text(PdwContext* ctx, const char* cursor, char** result) {
  // The old copy in *result is freed first and *result stays null on failure, so it must hold null
  // or an earlier copy.
  pdw_free(ctx, *result);
  *result = NULL;
  const char* hit = strstr(cursor, "endobj");
  if (!hit) return -1;
  // n counts the text up to and including "endobj". The copy holds those n bytes; the 70 bytes
  // beyond them are allocated but not written here.
  size_t n = (size_t)(hit - cursor) + 6;
  char* copy = (char*)pdw_alloc(ctx, n + 70);
  if (!copy) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for an object's text");
    return -1;
  }
  memcpy(copy, cursor, n);
  *result = copy;
  return (long)n;
}

long pdw_copy_object_text_span(PdwContext* ctx, const char* buffer, size_t* length,
                               const char* cursor, char** result) {
  pdw_free(ctx, *result);
  *result = NULL;
  const char* end = buffer + *length;
  if (cursor < buffer || cursor > end) return -1;
  const char* hit = cursor;
  // "endobj" must lie wholly within [cursor, end); otherwise the result is -1 and nothing is
  // allocated.
  if (pdw_find_in_span(ctx, cursor, (size_t)(end - cursor), &hit, "endobj", NULL) != 0) return -1;
  size_t n = (size_t)(hit - cursor) + 6;
  char* copy = (char*)pdw_alloc(ctx, n + 70);
  if (!copy) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for an object's text");
    return -1;
  }
  memcpy(copy, cursor, n);
  *result = copy;
  *length = n;
  return (long)n;
}
