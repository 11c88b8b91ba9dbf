// The cipher stages of the stream chain (RC4 piece by piece, AES over the
// whole body at its end) and the encryption of strings: the one place where
// the output layer calls the security handler's per-object encryption.
//
// Without encryption (kind 0) the bytes pass unchanged. A cipher that
// cannot be set up fails the output: plain text is never written where
// cipher text belongs.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/object_cipher.h"

int pdw_cipher_enabled(const PdwContext* ctx) {
  return ctx->encryption.kind != PDW_ENCRYPTION_NONE;
}

int pdw_cipher_begin(PdwContext* ctx, int32_t object_number, int32_t generation) {
  PdwOutput* out = ctx->out.output;
  out->object_number = object_number;
  out->generation = generation;
  if (!pdw_cipher_enabled(ctx)) return 1;
  if (ctx->encryption.kind == PDW_ENCRYPTION_AES) {
    // The key is derived when the whole body is there; check it can be.
    if (ctx->encryption.key_length >= 16) return 1;
  } else if (pdw_set_object_key(ctx)) {
    return 1;
  }
  pdw_output_fail(ctx, PDW_ERR_STATE, "unusable file key");
  return 0;
}

namespace {

// The RC4 stage: each piece is encrypted as it comes, the key stream going
// on from piece to piece.
int rc4_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length) {
  unsigned char piece[4096];
  while (length) {
    size_t n = length < sizeof piece ? length : sizeof piece;
    pdw_crypt_buffer_rc4(ctx, bytes, n, piece);
    if (!pdw_stage_write(ctx, stage->next, piece, n)) return 0;
    bytes += n;
    length -= n;
  }
  return 1;
}

}  // namespace

void pdw_rc4_stage_init(PdwContext*, PdwStage* stage, PdwStage* next) {
  memset(stage, 0, sizeof *stage);
  stage->write = rc4_write;
  stage->next = next;
}

namespace {

// The AES stage: the body is held whole and encrypted at its end, the
// vector first.
int aes_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length) {
  if (!pdw_text_append(ctx, (PdwText*)stage->state, bytes, length)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no room to encrypt a stream body");
    return 0;
  }
  return 1;
}

int aes_finish(PdwContext* ctx, PdwStage* stage) {
  PdwOutput* out = ctx->out.output;
  PdwText* body = (PdwText*)stage->state;
  size_t length = body->length;
  size_t total = pdw_aes_encrypted_size(length);
  if (!total || !pdw_text_reserve(ctx, body, total - length)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no room to encrypt a stream body");
    return 0;
  }
  size_t grown = 0;
  if (!aes_encrypt_object_data(ctx, (unsigned char*)body->data, length, body->capacity,
                               out->object_number, out->generation, &grown)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "stream body encryption failed");
    return 0;
  }
  return pdw_stage_write(ctx, stage->next, (const unsigned char*)body->data, length + grown);
}

void aes_release(PdwContext* ctx, PdwStage* stage) {
  PdwText* body = (PdwText*)stage->state;
  if (!body) return;
  pdw_text_free(ctx, body);
  pdw_free(ctx, body);
  stage->state = NULL;
}

}  // namespace

int pdw_aes_stage_init(PdwContext* ctx, PdwStage* stage, PdwStage* next) {
  memset(stage, 0, sizeof *stage);
  PdwText* body = (PdwText*)pdw_alloc(ctx, sizeof(PdwText));
  if (!body) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no room to encrypt a stream body");
    return 0;
  }
  pdw_text_init(body);
  stage->write = aes_write;
  stage->finish = aes_finish;
  stage->release = aes_release;
  stage->next = next;
  stage->state = body;
  return 1;
}

int pdw_cipher_string(PdwContext* ctx, const unsigned char* bytes, size_t length,
                      unsigned char** out, size_t* out_length) {
  *out = NULL;
  *out_length = 0;
  if (pdw_cipher_enabled(ctx)) {
    PdwOutput* output = ctx->out.output;
    if (pdw_encrypt_object_string(ctx, output->object_number, output->generation, bytes, length,
                                  out, out_length)) {
      return 1;
    }
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "string encryption failed");
    return 0;
  }
  unsigned char* copy = (unsigned char*)pdw_alloc(ctx, length ? length : 1);
  if (!copy) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no memory for a string");
    return 0;
  }
  if (length) memcpy(copy, bytes, length);
  *out = copy;
  *out_length = length;
  return 1;
}
