// The deflate stage of the stream chain: compresses a stream body straight
// into the output buffer; each piece it produces passes the cipher stage.
#include <string.h>

#include "writer/core/context.h"

// zlib's allocator over the context's callbacks; count x size is checked.
void* pdw_zlib_alloc(void* opaque, unsigned items, unsigned size) {
  PdwContext* ctx = (PdwContext*)opaque;
  return pdw_alloc_array(ctx, items, size);
}

void pdw_zlib_free(void* opaque, void* block) {
  pdw_free((PdwContext*)opaque, block);
}

// Deflate is retried this many times in a row without progress before the
// body is given up (the output then fails): it never loops for ever.
static const int kMaxStalls = 4;

int pdw_deflate_begin(PdwContext* ctx, int level) {
  PdwOutput* out = ctx->out.output;
  out->zs.zalloc = pdw_zlib_alloc;
  out->zs.zfree = pdw_zlib_free;
  out->zs.opaque = ctx;
  out->zs.next_in = Z_NULL;
  out->zs.avail_in = 0;
  if (level < 0 || level > 9 || deflateInit(&out->zs, level) != Z_OK) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate initialisation failed");
    return 0;
  }
  out->deflate_active = 1;
  return 1;
}

// Runs deflate once over the free part of the buffer (at least room bytes)
// and passes what it produced through the cipher. Result zlib's code, or
// Z_MEM_ERROR when the buffer could not grow.
static int pdw_deflate_round(PdwContext* ctx, size_t room, int flush) {
  PdwOutput* out = ctx->out.output;
  if (!pdw_output_reserve(ctx, room)) return Z_MEM_ERROR;
  size_t avail = (size_t)(out->end - out->cursor);
  if (avail > 0x40000000u) avail = 0x40000000u;
  out->zs.next_out = out->cursor;
  out->zs.avail_out = (uInt)avail;
  int rc = deflate(&out->zs, flush);
  size_t produced = avail - out->zs.avail_out;
  if (produced) {
    pdw_cipher_piece(ctx, out->cursor, produced);
    out->cursor += produced;
  }
  return rc;
}

void pdw_deflate_write(PdwContext* ctx, const unsigned char* bytes, size_t length) {
  PdwOutput* out = ctx->out.output;
  int stalls = 0;
  while (length && !out->failed) {
    uInt chunk = length > 0x40000000u ? 0x40000000u : (uInt)length;
    out->zs.next_in = (Bytef*)bytes;
    out->zs.avail_in = chunk;
    while (out->zs.avail_in && !out->failed) {
      uInt before = out->zs.avail_in;
      uLong produced_before = out->zs.total_out;
      int rc = pdw_deflate_round(ctx, out->zs.avail_in / 4 + 16, Z_NO_FLUSH);
      if (out->failed) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR) pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate failed");
      if (out->zs.avail_in == before && out->zs.total_out == produced_before) {
        if (++stalls >= kMaxStalls) {
          pdw_output_fail(ctx, PDW_ERR_FORMAT, "deflate keeps failing");
          return;
        }
      } else {
        stalls = 0;
      }
    }
    bytes += chunk;
    length -= chunk;
  }
  out->zs.next_in = Z_NULL;
}

// Finishes the compressed body and ends deflate. Result 1, or 0 on failure.
int pdw_deflate_finish(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out->deflate_active) return !out->failed;
  int stalls = 0;
  while (!out->failed) {
    uLong produced_before = out->zs.total_out;
    int rc = pdw_deflate_round(ctx, 128, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (out->failed) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate failed at the end of a stream");
    if (out->zs.total_out == produced_before) {
      if (++stalls >= kMaxStalls) {
        pdw_output_fail(ctx, PDW_ERR_FORMAT, "deflate keeps failing");
        break;
      }
    } else {
      stalls = 0;
    }
  }
  if (out->deflate_active) {
    if (deflateEnd(&out->zs) != Z_OK && !out->failed)
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate end failed");
    out->deflate_active = 0;
  }
  return !out->failed;
}
