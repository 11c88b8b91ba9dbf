// A window over the existing file of an appended update, read through the
// context's read and seek callbacks, and the seek callback that makes every
// position count from the header's "%".
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "writer/core/context.h"

// Opens a reader over the context's existing file (window allocated).
int pdw_raw_open(PdwContext* ctx, PdwRawFile* file) {
  memset(file, 0, sizeof *file);
  file->ctx = ctx;
  file->size = ctx->raw.data_size;
  file->window = (unsigned char*)pdw_alloc(ctx, PDW_RAW_WINDOW);
  return file->window != NULL;
}

// Frees the reader's window.
void pdw_raw_close(PdwRawFile* file) {
  if (file->window) pdw_free(file->ctx, file->window);
  file->window = NULL;
  file->window_length = 0;
}

// Reads the window that starts at start (as much of it as the file holds).
static int pdw_raw_load(PdwRawFile* file, int64_t start) {
  PdwContext* ctx = file->ctx;
  file->window_start = start;
  file->window_length = 0;
  if (!ctx->io.seek || !ctx->io.read || start < 0 || start >= file->size) return 0;
  if (start > LONG_MAX || !ctx->io.seek(ctx, (long)start, PDW_SEEK_START)) return 0;
  int64_t left = file->size - start;
  size_t want = left < PDW_RAW_WINDOW ? (size_t)left : PDW_RAW_WINDOW;
  while (file->window_length < want) {
    size_t room = want - file->window_length;
    size_t got = ctx->io.read(ctx, file->window + file->window_length, room);
    if (got == 0 || got > room) break;
    file->window_length += got;
  }
  return file->window_length > 0;
}

// The byte at position at, or -1.
int pdw_raw_byte(PdwRawFile* file, int64_t at) {
  if (at < 0 || at >= file->size || !file->window) return -1;
  if (at < file->window_start || at >= file->window_start + (int64_t)file->window_length) {
    // Reading backwards (the tail of the file) keeps the position inside a
    // window that ends at it.
    int64_t start = at;
    if (at < file->window_start && file->window_start - at < PDW_RAW_WINDOW / 2)
      start = at - PDW_RAW_WINDOW / 2 > 0 ? at - PDW_RAW_WINDOW / 2 : 0;
    if (!pdw_raw_load(file, start) || at >= file->window_start + (int64_t)file->window_length)
      return -1;
  }
  return file->window[at - file->window_start];
}

// Seek callback of an appended file: from-start positions are shifted by
// the bytes before the header.
int pdw_raw_seek(PdwContext* ctx, long offset, int origin) {
  if (!ctx->out.stream) return 0;
  if (origin == PDW_SEEK_START) {
    int64_t at = (int64_t)offset + ctx->raw.header_shift;
    if (at < 0 || at > LONG_MAX) return 0;
    return fseek(ctx->out.stream, (long)at, SEEK_SET) == 0;
  }
  return pdw_stdio_seek(ctx, offset, origin);
}
