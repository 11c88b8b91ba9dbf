// Stream objects whose dictionary follows their body: the body goes into
// the output buffer first (the buffer is not flushed while a body is open),
// then the object header and the dictionary, whose /Length is the body's
// byte count written directly, are put in front of it. Such a stream needs
// no length object of its own.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int pdw_begin_stream_object(PdwContext* ctx, int32_t number, int compress) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwOutput* out = ctx->out.output;
  if (!out || out->failed || !out->start) return 0;
  pdw_mark_object_offset(ctx, number);
  out->object_start = pdw_output_offset(ctx);
  int32_t level = ctx->deflate_level;
  if (!compress) ctx->deflate_level = 0;
  int begun = pdw_begin_stream_data(ctx, number, 0);
  ctx->deflate_level = level;
  return begun;
}

namespace {

// Puts length bytes in front of the buffered bytes from the file offset at
// on. Result 1, or 0 when the output failed or those bytes have left the
// buffer.
int output_insert(PdwContext* ctx, int64_t at, const char* bytes, size_t length) {
  PdwOutput* out = ctx->out.output;
  if (!pdw_output_ok(ctx) || at < out->flushed) return 0;
  size_t from = (size_t)(at - out->flushed);
  if (from > (size_t)(out->cursor - out->start)) return 0;
  // Held open, the body cannot be flushed while the buffer makes room.
  int32_t open = out->body_open;
  out->body_open = 1;
  int room = pdw_output_reserve(ctx, length);
  out->body_open = open;
  if (!room) return 0;
  unsigned char* place = out->start + from;
  memmove(place + length, place, (size_t)(out->cursor - place));
  memcpy(place, bytes, length);
  out->cursor += length;
  return 1;
}

}  // namespace

int pdw_end_stream_object(PdwContext* ctx, int32_t number, const char* entries, size_t length) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwOutput* out = ctx->out.output;
  if (!out) return 0;
  int ended = pdw_end_stream_data(ctx);
  if (!pdw_output_ok(ctx)) return 0;
  int64_t start = out->object_start;
  char digits[32];
  char* end = pdw_format_integer(digits, (long)(pdw_output_offset(ctx) - start), 0, ' ', 10);
  *end = 0;
  PdwText head;
  pdw_text_init(&head);
  pdw_text_printf(ctx, &head, "%d 0 obj\n<<", number + ctx->existing.base);
  if (length) pdw_text_append(ctx, &head, entries, length);
  // CR LF after "stream": after a lone CR a reader would take a body that
  // begins with byte 0A as part of the line end.
  pdw_text_printf(ctx, &head, "/Length %s >> stream\r\n", digits);
  int inserted = !head.failed && output_insert(ctx, start, head.data, head.length);
  pdw_text_free(ctx, &head);
  if (!inserted) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot write the stream dictionary");
    return 0;
  }
  pdw_write_string(ctx, "\rendstream endobj ");
  return ended && pdw_output_ok(ctx);
}
