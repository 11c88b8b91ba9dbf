// Windows over the existing file of an appended update, each read from the
// file's descriptor at an offset (one call a window), and the seek callback
// that makes every position count from the header's "%". Bytes of the
// update itself are read back only once they are in the file: a read that
// reaches past the file as it was opened flushes the output first.
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Makes window index the reader's current one (used now).
void raw_select(PdwRawFile* file, int32_t index) {
  PdwRawWindow* window = &file->windows[index];
  window->used = ++file->ctx->raw.window_clock;
  file->current = index;
  file->window = window->data;
  file->window_start = window->start;
  file->window_length = window->length;
}

}  // namespace

// Opens a reader over the context's existing file (the kept windows, or one
// allocated for it).
int pdw_raw_open(PdwContext* ctx, PdwRawFile* file) {
  memset(file, 0, sizeof *file);
  file->ctx = ctx;
  file->mark = pdw_memory_mark(ctx);
  file->size = ctx->raw.data_size;
  PdwRawAppend* raw = &ctx->raw;
  if (!raw->windows_busy) {
    file->windows = raw->windows;
    file->window_count = PDW_RAW_WINDOWS;
    file->current = raw->window_current;
  } else {
    file->windows = &file->own;
    file->window_count = 1;
  }
  PdwRawWindow* window = &file->windows[file->current];
  if (!window->data) window->data = (unsigned char*)pdw_alloc(ctx, PDW_RAW_WINDOW);
  if (!window->data) return 0;
  if (file->windows == raw->windows) raw->windows_busy = 1;
  raw_select(file, file->current);
  return 1;
}

int pdw_raw_memory_refused(const PdwRawFile* file) {
  return pdw_memory_refused_since(file->ctx, file->mark);
}

int pdw_raw_fault(PdwRawFile* file, int code, const char* format, ...) {
  if (pdw_raw_memory_refused(file)) return 0;
  va_list args;
  va_start(args, format);
  pdw_signal_error_v(file->ctx, code, format, args);
  va_end(args);
  return 0;
}

// Gives the kept windows back (with what they hold), or frees the reader's
// own.
void pdw_raw_close(PdwRawFile* file) {
  PdwRawAppend* raw = &file->ctx->raw;
  if (file->windows == raw->windows) {
    raw->window_current = file->current;
    raw->windows_busy = 0;
  } else if (file->windows) {
    pdw_free(file->ctx, file->own.data);
    file->own.data = NULL;
  }
  file->windows = NULL;
  file->window = NULL;
  file->window_length = 0;
}

namespace {

// Hands the bytes of the update that are still buffered to the file, so
// that a read of them finds them there.
void raw_sync(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (out && pdw_output_offset(ctx) > out->flushed) pdw_output_flush(ctx);
  if (ctx->out.stream) fflush(ctx->out.stream);
}

// Reads up to want bytes at position start into the window: from the
// stream's descriptor at the shifted offset, else through the callbacks.
size_t raw_read_at(PdwContext* ctx, unsigned char* into, int64_t start, size_t want) {
  size_t got = 0;
  FILE* stream = ctx->out.stream;
  int fd = stream ? fileno(stream) : -1;
  if (fd >= 0) {
    int64_t at = start + ctx->raw.header_shift;
    while (got < want) {
      ssize_t n = pread(fd, into + got, want - got, (off_t)(at + (int64_t)got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += (size_t)n;
    }
    return got;
  }
  if (!ctx->io.seek || !ctx->io.read || start > LONG_MAX ||
      !ctx->io.seek(ctx, (long)start, PDW_SEEK_START))
    return 0;
  while (got < want) {
    size_t room = want - got;
    size_t n = ctx->io.read(ctx, into + got, room);
    if (n == 0 || n > room) break;
    got += n;
  }
  return got;
}

// Reads window index from position start on (as much of it as the file
// holds). Result 1 when it holds a byte.
int raw_load(PdwRawFile* file, int32_t index, int64_t start) {
  PdwContext* ctx = file->ctx;
  PdwRawWindow* window = &file->windows[index];
  window->start = start;
  window->length = 0;
  if (start < 0 || start >= file->size || !window->data) return 0;
  int64_t left = file->size - start;
  size_t want = left < PDW_RAW_WINDOW ? (size_t)left : PDW_RAW_WINDOW;
  if (start + (int64_t)want > ctx->raw.data_size) raw_sync(ctx);
  window->length = raw_read_at(ctx, window->data, start, want);
  return window->length > 0;
}

// The window to read a new place into: one never used (its bytes allocated
// now), else the one used least recently. The current one when no other
// can be had.
int32_t raw_spare_window(PdwRawFile* file) {
  int32_t best = file->current;
  for (int32_t i = 0; i < file->window_count; i++) {
    PdwRawWindow* window = &file->windows[i];
    if (i == file->current) continue;
    if (!window->data) {
      window->data = (unsigned char*)pdw_alloc(file->ctx, PDW_RAW_WINDOW);
      if (window->data) return i;
      continue;
    }
    if (best == file->current || window->used < file->windows[best].used) best = i;
  }
  return best;
}

}  // namespace

int pdw_raw_byte_load(PdwRawFile* file, int64_t at) {
  if (at < 0 || at >= file->size || !file->windows) return -1;
  for (int32_t i = 0; i < file->window_count; i++) {
    const PdwRawWindow* window = &file->windows[i];
    if (window->data && at >= window->start && at < window->start + (int64_t)window->length) {
      raw_select(file, i);
      return file->window[at - file->window_start];
    }
  }
  // Reading backwards (the tail of the file) keeps the position inside a
  // window that ends at it.
  int64_t start = at;
  if (at < file->window_start && file->window_start - at < PDW_RAW_WINDOW / 2)
    start = at - PDW_RAW_WINDOW / 2 > 0 ? at - PDW_RAW_WINDOW / 2 : 0;
  int32_t index = raw_spare_window(file);
  int loaded = raw_load(file, index, start);
  raw_select(file, index);
  if (!loaded || at >= file->window_start + (int64_t)file->window_length) return -1;
  return file->window[at - file->window_start];
}

// Seek callback of an appended file: from-start positions are shifted by
// the bytes before the header; a position inside the update flushes what
// is still buffered first.
int pdw_raw_seek(PdwContext* ctx, long offset, int origin) {
  if (!ctx->out.stream) return 0;
  if (origin == PDW_SEEK_START) {
    int64_t at = (int64_t)offset + ctx->raw.header_shift;
    if (at < 0 || at > LONG_MAX) return 0;
    if (offset >= ctx->raw.data_size) raw_sync(ctx);
    return fseek(ctx->out.stream, (long)at, SEEK_SET) == 0;
  }
  return pdw_stdio_seek(ctx, offset, origin);
}
