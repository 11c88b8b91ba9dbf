// Stream bodies: the stream chain of each body assembled (deflate, the
// cipher, the sink: writer/stream/stage.h) and finished; bodies copied
// uncompressed through the cipher, or written as ASCIIHex; and the file and
// memory sources that feed them.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Opens the body of a stream object (number without the base) and
// assembles its chain: everything written until pdw_end_stream_data goes
// through deflate (unless the level is 0) and, when the document is
// encrypted, through the object's cipher, into the buffer. The buffer is
// not flushed while the body is open.
int pdw_begin_stream_data(PdwContext* ctx, int32_t object_number, int32_t generation) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwOutput* out = ctx->out.output;
  if (!out || out->failed || !out->start) return 0;
  pdw_stage_release_chain(ctx, out->chain);
  out->chain = NULL;
  out->body_open = 1;
  PdwStage* sink = &out->stages[0];
  pdw_sink_stage_init(sink);
  PdwStage* head = sink;
  if (pdw_cipher_enabled(ctx)) {
    if (!pdw_cipher_begin(ctx, object_number + ctx->existing.base, generation)) return 0;
    PdwStage* cipher = &out->stages[1];
    if (ctx->encryption.kind == PDW_ENCRYPTION_AES) {
      if (!pdw_aes_stage_init(ctx, cipher, head)) return 0;
    } else {
      pdw_rc4_stage_init(ctx, cipher, head);
    }
    head = cipher;
  }
  if (ctx->deflate_level != 0) {
    // The filter of a compressed body, FlateDecode, is PDF 1.2's.
    pdw_need_version(ctx, PDW_FLATE_VERSION, "compression");
    PdwStage* deflate = &out->stages[2];
    if (!pdw_deflate_stage_init(ctx, deflate, ctx->deflate_level, head)) {
      // A body announced as compressed cannot be written raw.
      pdw_stage_release_chain(ctx, head);
      pdw_output_fail(ctx, PDW_ERR_FORMAT, NULL);
      return 0;
    }
    head = deflate;
  }
  // A chain of the sink alone writes what the buffer would take directly.
  out->chain = head == sink ? NULL : head;
  return 1;
}

// Ends the open body: each stage hands on what it holds (deflate its last
// block, AES the encrypted body), then the chain is taken apart. Result 1,
// or 0 when the output failed.
int pdw_end_stream_data(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwOutput* out = ctx->out.output;
  if (!out) return 0;
  if (!out->body_open) return !out->failed;
  int ok = 1;
  if (out->chain) ok = pdw_stage_finish_chain(ctx, out->chain);
  out->chain = NULL;
  out->body_open = 0;
  return ok && !out->failed;
}

// Stops the open body without finishing it (the document is abandoned).
void pdw_abandon_stream_data(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out) return;
  pdw_stage_release_chain(ctx, out->chain);
  out->chain = NULL;
  out->body_open = 0;
}

int pdw_copy_source(PdwContext* ctx, PdwStreamSource* src) {
  if (!src->open(ctx, src)) {
    src->close(ctx, src);
    return 0;
  }
  while (src->read(ctx, src)) pdw_write_bytes(ctx, src->data, src->count);
  src->close(ctx, src);
  return !src->failed && pdw_output_ok(ctx);
}

int pdw_write_stream_body(PdwContext* ctx, PdwStreamSource* src, int32_t object_number,
                          int32_t generation) {
  if (!pdw_begin_stream_data(ctx, object_number, generation)) return 0;
  int ok = pdw_copy_source(ctx, src);
  return pdw_end_stream_data(ctx) && ok;
}

// Copies the source uncompressed, encrypted for the object when the
// document is encrypted.
int pdw_write_stream_body_crypt(PdwContext* ctx, PdwStreamSource* src, int32_t object_number,
                                int32_t generation) {
  if (!pdw_context_valid(ctx)) return 0;
  int32_t level = ctx->deflate_level;
  ctx->deflate_level = 0;
  int begun = pdw_begin_stream_data(ctx, object_number, generation);
  ctx->deflate_level = level;
  if (!begun) return 0;
  int ok = pdw_copy_source(ctx, src);
  return pdw_end_stream_data(ctx) && ok;
}

// ASCIIHex: two digits a byte, a CR after every 64 digits counted across
// chunks, then the end marker.
int pdw_write_stream_hex(PdwContext* ctx, PdwStreamSource* src) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!pdw_context_valid(ctx)) return 0;
  if (!src->open(ctx, src)) {
    src->close(ctx, src);
    return 0;
  }
  int digits = 0;
  char line[129];
  while (src->read(ctx, src)) {
    size_t n = 0;
    for (size_t i = 0; i < src->count; i++) {
      unsigned char b = src->data[i];
      line[n++] = kHex[b >> 4];
      line[n++] = kHex[b & 15];
      digits += 2;
      if (digits == 64) {
        line[n++] = '\r';
        digits = 0;
      }
      if (n >= 120) {
        pdw_write_bytes(ctx, line, n);
        n = 0;
      }
    }
    pdw_write_bytes(ctx, line, n);
  }
  src->close(ctx, src);
  pdw_write_bytes(ctx, ">\r", 2);
  return !src->failed && pdw_output_ok(ctx);
}

// Sources.

void pdw_file_source_init(PdwStreamSource* src, const char* file_name, long start_offset,
                          long length_limit) {
  memset(src, 0, sizeof *src);
  src->open = pdw_file_source_open;
  src->read = pdw_file_source_read;
  src->close = pdw_file_source_close;
  src->file_name = file_name;
  src->start_offset = start_offset;
  src->length_limit = length_limit;
}

namespace {

int memory_source_nothing(PdwContext*, PdwStreamSource*) {
  return 1;
}

}  // namespace

void pdw_memory_source_init(PdwStreamSource* src, const void* data, size_t size) {
  memset(src, 0, sizeof *src);
  src->open = memory_source_nothing;
  src->read = pdw_memory_source_read;
  src->close = memory_source_nothing;
  src->buffer = (unsigned char*)data;
  src->buffer_size = size;
}

static const size_t kFileChunk = 1024;

int pdw_file_source_open(PdwContext* ctx, PdwStreamSource* src) {
  src->bytes_read = 0;
  src->count = 0;
  src->file = NULL;
  src->buffer = (unsigned char*)pdw_alloc(ctx, kFileChunk);
  src->buffer_size = kFileChunk;
  if (!src->buffer) {
    pdw_report_no_memory_to_read(ctx, src->file_name);
    src->failed = 1;
    return 0;
  }
  src->file = src->file_name ? fopen(src->file_name, "rb") : NULL;
  if (!src->file) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s", src->file_name ? src->file_name : "");
    src->failed = 1;
    return 0;
  }
  if (src->start_offset && fseek(src->file, src->start_offset, SEEK_SET) != 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot seek in %s", src->file_name);
    src->failed = 1;
    return 0;
  }
  return 1;
}

int pdw_file_source_read(PdwContext*, PdwStreamSource* src) {
  if (!src->file || !src->buffer) return 0;
  size_t want = kFileChunk;
  if (src->length_limit > 0) {
    long left = src->length_limit - src->bytes_read;
    if (left <= 0) return 0;
    if ((size_t)left < want) want = (size_t)left;
  }
  size_t got = fread(src->buffer, 1, want, src->file);
  src->data = src->buffer;
  src->count = got;
  src->bytes_read += (long)got;
  return got != 0;
}

// Closes the file; a length limit the file did not fill reports code 2.
// Result the length limit.
int pdw_file_source_close(PdwContext* ctx, PdwStreamSource* src) {
  pdw_free(ctx, src->buffer);
  src->buffer = NULL;
  if (src->file) fclose(src->file);
  src->file = NULL;
  if (src->length_limit > 0 && src->bytes_read != src->length_limit && !src->failed) {
    pdw_signal_error(ctx, PDW_ERR_IO, "source shorter than its length");
    src->failed = 1;
  }
  return (int)src->length_limit;
}

int pdw_memory_source_read(PdwContext*, PdwStreamSource* src) {
  if (src->bytes_read) return 0;
  src->data = src->buffer;
  src->count = src->buffer_size;
  src->bytes_read = 1;
  return 1;
}
