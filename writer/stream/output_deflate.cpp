// The deflate stage of the stream chain: compresses a stream body and hands
// each piece it produces to the next stage (the cipher, or the sink).
#include <string.h>
#include <zlib.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Pieces of compressed data handed on at a time.
const size_t kChunk = 0x10000;

// Deflate is retried this many times in a row without progress before the
// body is given up (the output then fails): it never loops for ever.
const int kMaxStalls = 4;

struct DeflateState {
  z_stream zs;
  int level;
  unsigned char chunk[kChunk];
};

// Ends deflate and frees the state.
void deflate_end(PdwContext* ctx, DeflateState* d) {
  deflateEnd(&d->zs);
  pdw_free(ctx, d);
}

// zlib's allocator over the context's callbacks; count x size is checked.
void* zlib_alloc(void* opaque, unsigned items, unsigned size) {
  return pdw_alloc_array((PdwContext*)opaque, items, size);
}

void zlib_free(void* opaque, void* block) {
  pdw_free((PdwContext*)opaque, block);
}

// Runs deflate once into the chunk and hands on what it produced. Result
// zlib's code.
int deflate_round(PdwContext* ctx, PdwStage* stage, int flush) {
  DeflateState* d = (DeflateState*)stage->state;
  d->zs.next_out = d->chunk;
  d->zs.avail_out = (uInt)kChunk;
  int rc = deflate(&d->zs, flush);
  size_t produced = kChunk - d->zs.avail_out;
  if (produced) pdw_stage_write(ctx, stage->next, d->chunk, produced);
  return rc;
}

int deflate_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length) {
  PdwOutput* out = ctx->out.output;
  DeflateState* d = (DeflateState*)stage->state;
  int stalls = 0;
  while (length && !out->failed) {
    uInt chunk = length > 0x40000000u ? 0x40000000u : (uInt)length;
    d->zs.next_in = (Bytef*)bytes;
    d->zs.avail_in = chunk;
    while (d->zs.avail_in && !out->failed) {
      uInt before = d->zs.avail_in;
      uLong produced_before = d->zs.total_out;
      int rc = deflate_round(ctx, stage, Z_NO_FLUSH);
      if (out->failed) return 0;
      if (rc != Z_OK && rc != Z_BUF_ERROR) pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate failed");
      if (d->zs.avail_in == before && d->zs.total_out == produced_before) {
        if (++stalls >= kMaxStalls) {
          pdw_output_fail(ctx, PDW_ERR_FORMAT, "deflate keeps failing");
          return 0;
        }
      } else {
        stalls = 0;
      }
    }
    bytes += chunk;
    length -= chunk;
  }
  d->zs.next_in = Z_NULL;
  return !out->failed;
}

// Finishes the compressed body and ends deflate. Result 1, or 0 on failure.
int deflate_finish(PdwContext* ctx, PdwStage* stage) {
  PdwOutput* out = ctx->out.output;
  DeflateState* d = (DeflateState*)stage->state;
  if (!d) return !out->failed;
  int stalls = 0;
  while (!out->failed) {
    uLong produced_before = d->zs.total_out;
    int rc = deflate_round(ctx, stage, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (out->failed) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate failed at the end of a stream");
    if (d->zs.total_out == produced_before) {
      if (++stalls >= kMaxStalls) {
        pdw_output_fail(ctx, PDW_ERR_FORMAT, "deflate keeps failing");
        break;
      }
    } else {
      stalls = 0;
    }
  }
  stage->state = NULL;
  if (!out->failed && !out->deflate_spare)
    out->deflate_spare = d;
  else
    deflate_end(ctx, d);
  return !out->failed;
}

void deflate_release(PdwContext* ctx, PdwStage* stage) {
  DeflateState* d = (DeflateState*)stage->state;
  if (!d) return;
  deflate_end(ctx, d);
  stage->state = NULL;
}

// The state of an earlier body at the same level, reset; null when there is
// none (a spare of another level is freed).
DeflateState* take_deflate_spare(PdwContext* ctx, int level) {
  PdwOutput* out = ctx->out.output;
  DeflateState* d = (DeflateState*)out->deflate_spare;
  out->deflate_spare = NULL;
  if (d && (d->level != level || deflateReset(&d->zs) != Z_OK)) {
    deflate_end(ctx, d);
    d = NULL;
  }
  return d;
}

}  // namespace

int pdw_deflate_stage_init(PdwContext* ctx, PdwStage* stage, int level, PdwStage* next) {
  memset(stage, 0, sizeof *stage);
  DeflateState* d = take_deflate_spare(ctx, level);
  if (!d) {
    d = level >= 0 && level <= 9 ? (DeflateState*)pdw_alloc(ctx, sizeof *d) : NULL;
    if (d) {
      d->zs.zalloc = zlib_alloc;
      d->zs.zfree = zlib_free;
      d->zs.opaque = ctx;
      d->zs.next_in = Z_NULL;
      d->zs.avail_in = 0;
      d->level = level;
    }
    int rc = d                          ? deflateInit(&d->zs, level)
             : level >= 0 && level <= 9 ? Z_MEM_ERROR
                                        : Z_STREAM_ERROR;
    if (rc != Z_OK) {
      pdw_free(ctx, d);
      if (rc == Z_MEM_ERROR)
        pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for compression");
      else
        pdw_signal_error(ctx, PDW_ERR_FORMAT, "deflate initialisation failed");
      return 0;
    }
  }
  stage->write = deflate_write;
  stage->finish = deflate_finish;
  stage->release = deflate_release;
  stage->next = next;
  stage->state = d;
  return 1;
}

void pdw_deflate_free_spare(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out || !out->deflate_spare) return;
  deflate_end(ctx, (DeflateState*)out->deflate_spare);
  out->deflate_spare = NULL;
}
