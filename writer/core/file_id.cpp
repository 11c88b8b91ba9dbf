// The digest behind the file identifier of a document without encryption:
// MD5 over fresh random bytes, the information values, the startxref offset
// and the output file name, so that identifiers differ from run to run.
#include <string.h>
#include <time.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/md5.h"
#include "writer/security/random.h"

void* pdw_id_digest_create(PdwContext* ctx) {
  PdwMd5Context* md5 = (PdwMd5Context*)pdw_alloc(ctx, sizeof(PdwMd5Context));
  if (!md5) return NULL;
  pdw_md5_init(md5);
  unsigned char seed[32];
  if (!pdw_random_bytes(seed, sizeof seed)) {
    // Still distinct per document: the clock and the record's address.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    memset(seed, 0, sizeof seed);
    memcpy(seed, &now, sizeof now < sizeof seed ? sizeof now : sizeof seed);
    void* self = md5;
    memcpy(seed + 24, &self, sizeof self < 8 ? sizeof self : 8);
  }
  pdw_md5_update(md5, seed, sizeof seed);
  return md5;
}

void pdw_id_digest_feed(PdwContext* ctx, const void* bytes, size_t length) {
  if (!pdw_context_valid(ctx) || !ctx->id_digest || !bytes) return;
  pdw_md5_update(ctx->id_digest, bytes, length);
}

// Finishes the digest (the context is wiped and must be created again).
int pdw_id_digest_finish(PdwContext* ctx, unsigned char digest[16]) {
  if (!ctx->id_digest) return 0;
  pdw_md5_final(digest, ctx->id_digest);
  return 1;
}

// Document start: a fresh digest. Result 1, or 0 when memory runs out.
int pdw_reset_id_digest(PdwContext* ctx) {
  pdw_free_id_digest(ctx);
  ctx->id_digest = (PdwMd5Context*)pdw_id_digest_create(ctx);
  return ctx->id_digest != NULL;
}

void pdw_free_id_digest(PdwContext* ctx) {
  pdw_free(ctx, ctx->id_digest);
  ctx->id_digest = NULL;
}
