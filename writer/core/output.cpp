// The output buffer: a growing block with a running file offset, handed to
// the write callback when flushed; and pdw_write_bytes, which feeds the
// stream chain of an open body (writer/stream/stage.h) or the buffer.
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int pdw_output_create(PdwContext* ctx) {
  PdwOutput* out = (PdwOutput*)pdw_alloc(ctx, sizeof(PdwOutput));
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  ctx->out.output = out;
  return 1;
}

// Document start: a fresh empty buffer of PDW_OUTPUT_INITIAL_SIZE bytes.
int pdw_output_reset(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out) return 0;
  pdw_stage_release_chain(ctx, out->chain);
  pdw_deflate_free_spare(ctx);
  pdw_free(ctx, out->start);
  memset(out, 0, sizeof *out);
  out->start = (unsigned char*)pdw_alloc(ctx, PDW_OUTPUT_INITIAL_SIZE);
  if (!out->start) {
    out->failed = 1;
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot allocate the output buffer");
    return 0;
  }
  out->cursor = out->start;
  out->end = out->start + PDW_OUTPUT_INITIAL_SIZE;
  return 1;
}

void pdw_output_free(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out) return;
  pdw_stage_release_chain(ctx, out->chain);
  pdw_deflate_free_spare(ctx);
  pdw_free(ctx, out->start);
  pdw_free(ctx, out);
  ctx->out.output = NULL;
}

// A failure of the output is sticky: the buffer is released, later writes
// do nothing, and ending the document reports failure. The stages of an
// open body stop writing; they are released when the body ends.
void pdw_output_fail(PdwContext* ctx, int code, const char* text) {
  PdwOutput* out = ctx->out.output;
  if (out->failed) return;
  out->failed = 1;
  if (text) pdw_signal_error(ctx, code, "%s", text);
  pdw_free(ctx, out->start);
  out->start = out->cursor = out->end = NULL;
}

int pdw_output_fail_refused(PdwContext* ctx, uint32_t mark, const char* format, ...) {
  // A failed output was reported then: the refusal that came after is no
  // further fault.
  if (ctx->out.output->failed) return pdw_memory_refused_since(ctx, mark);
  va_list args;
  va_start(args, format);
  int refused = pdw_report_refused_memory_v(ctx, mark, format, args);
  va_end(args);
  if (refused) pdw_output_fail(ctx, PDW_ERR_RESOURCE, NULL);
  return refused;
}

int pdw_output_ok(const PdwContext* ctx) {
  return pdw_context_valid(ctx) && ctx->out.output && !ctx->out.output->failed &&
         ctx->out.output->start;
}

// Makes room for bytes more bytes at the cursor. Result 1, or 0 when the
// output has failed.
int pdw_output_reserve(PdwContext* ctx, size_t bytes) {
  PdwOutput* out = ctx->out.output;
  if (!out || out->failed || !out->start) return 0;
  while ((size_t)(out->end - out->cursor) < bytes) {
    size_t size = (size_t)(out->end - out->start);
    if ((ctx->out.flags & PDW_OUTPUT_FLUSH_WHEN_FULL) && !out->body_open && ctx->io.write) {
      if (!pdw_output_flush(ctx)) return 0;
      if ((size_t)(out->end - out->cursor) >= bytes) break;
    }
    if ((ctx->out.flags & PDW_OUTPUT_FLUSH_WHEN_LARGE) && size > PDW_OUTPUT_FLUSH_LIMIT &&
        !out->body_open && ctx->io.write) {
      if (!pdw_output_flush(ctx)) return 0;
      if ((size_t)(out->end - out->cursor) >= bytes) break;
    }
    size_t used = (size_t)(out->cursor - out->start);
    size_t grown = size;
    while (grown - used < bytes) {
      if (grown > SIZE_MAX / 2) {
        pdw_output_fail(ctx, PDW_ERR_RESOURCE, "output buffer too large");
        return 0;
      }
      grown *= 2;
    }
    unsigned char* block = (unsigned char*)pdw_realloc_array(ctx, out->start, grown, 1);
    if (!block) {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot grow the output buffer");
      return 0;
    }
    out->start = block;
    out->cursor = block + used;
    out->end = block + grown;
  }
  return 1;
}

// Hands the buffered bytes to the write callback. Nothing happens for
// in-memory output or while a stream body is open. Result 0 when the output
// has failed.
int pdw_output_flush(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out || out->failed || !out->start) return 0;
  if (!ctx->io.write || out->body_open) return 1;
  size_t n = (size_t)(out->cursor - out->start);
  if (n) {
    size_t written = ctx->io.write(ctx, out->start, n);
    if (written != n) {
      pdw_output_fail(ctx, PDW_ERR_IO, "short write");
      return 0;
    }
  }
  out->flushed += (int64_t)n;
  out->cursor = out->start;
  return 1;
}

int64_t pdw_output_offset(const PdwContext* ctx) {
  const PdwOutput* out = ctx->out.output;
  if (!out) return 0;
  return out->flushed + (out->start ? (int64_t)(out->cursor - out->start) : 0);
}

int pdw_output_pending(const PdwContext* ctx) {
  const PdwOutput* out = ctx->out.output;
  return !ctx->io.write && out && out->start && out->cursor > out->start;
}

const unsigned char* pdw_output_data(const PdwContext* ctx, size_t* length) {
  const PdwOutput* out = pdw_context_valid(ctx) ? ctx->out.output : NULL;
  if (!out || !out->start) {
    if (length) *length = 0;
    return NULL;
  }
  if (length) *length = (size_t)(out->cursor - out->start);
  return out->start;
}

// Takes length bytes from the front of in-memory output; offsets go on
// counting from the start of the document.
void pdw_output_consume(PdwContext* ctx, size_t length) {
  PdwOutput* out = pdw_context_valid(ctx) ? ctx->out.output : NULL;
  if (!out || !out->start || out->body_open) return;
  size_t n = (size_t)(out->cursor - out->start);
  if (length > n) length = n;
  memmove(out->start, out->start + length, n - length);
  out->cursor -= length;
  out->flushed += (int64_t)length;
}

int pdw_output_take_back(PdwContext* ctx, int64_t offset) {
  PdwOutput* out = pdw_context_valid(ctx) ? ctx->out.output : NULL;
  if (!out || out->failed || !out->start || out->body_open) return 0;
  if (offset < out->flushed || offset > pdw_output_offset(ctx)) return 0;
  out->cursor = out->start + (size_t)(offset - out->flushed);
  return 1;
}

void pdw_output_append(PdwContext* ctx, const void* bytes, size_t length) {
  if (!length || !pdw_output_reserve(ctx, length)) return;
  PdwOutput* out = ctx->out.output;
  memcpy(out->cursor, bytes, length);
  out->cursor += length;
}

// Outside a stream body the bytes go to the buffer; inside one they enter
// its stream chain.
void pdw_write_bytes(PdwContext* ctx, const void* bytes, size_t length) {
  if (!pdw_context_valid(ctx)) return;
  PdwOutput* out = ctx->out.output;
  if (!out || out->failed || !length) return;
  if (out->body_open) out->body_bytes += (int64_t)length;
  if (out->chain) {
    pdw_stage_write(ctx, out->chain, (const unsigned char*)bytes, length);
    return;
  }
  pdw_output_append(ctx, bytes, length);
}

void pdw_write_string(PdwContext* ctx, const char* text) {
  if (text) pdw_write_bytes(ctx, text, strlen(text));
}

void pdw_write_char(PdwContext* ctx, int c) {
  unsigned char b = (unsigned char)c;
  pdw_write_bytes(ctx, &b, 1);
}

void pdw_set_current_object(PdwContext* ctx, int32_t number, int32_t generation) {
  if (!pdw_context_valid(ctx) || !ctx->out.output) return;
  ctx->out.output->object_number = number;
  ctx->out.output->generation = generation;
}

int pdw_set_output_name(PdwContext* ctx, const char* name) {
  // A name that the context looks up again (its last part lies within it)
  // stays the name of its file.
  if (!pdw_context_valid(ctx) || ctx->out.leaf) return 0;
  pdw_release_output_name(ctx);
  ctx->out.file_name = pdw_strdup_bytes(ctx, name);
  // Without it the file identifier and the stamps' file-name macros would
  // be made without the name.
  if (name && !ctx->out.file_name) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for the file name");
    return 0;
  }
  return 1;
}

void pdw_take_output_name(PdwContext* ctx, char* name, int folder, const char* leaf) {
  pdw_release_output_name(ctx);
  ctx->out.file_name = name;
  ctx->out.folder = folder;
  ctx->out.leaf = leaf;
}

void pdw_release_output_name(PdwContext* ctx) {
  pdw_free(ctx, ctx->out.file_name);
  ctx->out.file_name = NULL;
  if (ctx->out.folder >= 0) close(ctx->out.folder);
  ctx->out.folder = -1;
  ctx->out.leaf = NULL;
}

namespace {

// The write callback of an output that takes nothing.
size_t refusing_write(PdwContext*, const void*, size_t) {
  return 0;
}

}  // namespace

void pdw_refuse_output(PdwContext* ctx) {
  if (pdw_context_valid(ctx)) ctx->io.write = refusing_write;
}

int pdw_output_stream_is(const PdwContext* ctx, const FILE* stream) {
  return pdw_context_valid(ctx) && ctx->out.stream && ctx->out.stream == stream;
}

void pdw_seek_output_end(PdwContext* ctx) {
  if (pdw_context_valid(ctx) && ctx->io.seek) ctx->io.seek(ctx, 0, PDW_SEEK_END);
}

int pdw_flush_output_stream(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || !ctx->out.stream) return 1;
  return fflush(ctx->out.stream) == 0;
}

// Offsets of the output continue from offset, as if that many bytes had
// been written before (an update appended to a file of that size).
void pdw_output_continue_at(PdwContext* ctx, int64_t offset) {
  if (pdw_context_valid(ctx) && ctx->out.output) ctx->out.output->flushed = offset;
}

void pdw_set_deflate_level(PdwContext* ctx, int32_t level) {
  if (pdw_context_valid(ctx)) ctx->deflate_level = level;
}

void pdw_set_real_precision(PdwContext* ctx, int32_t decimals) {
  if (pdw_context_valid(ctx)) ctx->real_precision = decimals;
}
