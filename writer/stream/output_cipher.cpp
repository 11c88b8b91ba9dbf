// The per-object cipher stage of the stream chain (deflate -> cipher ->
// buffer) and of encrypted strings: the one place where the output layer
// calls the security handler's per-object encryption.
//
// Without encryption (kind 0) the bytes pass unchanged. A cipher that
// cannot be set up fails the output: plain text is never written where
// cipher text belongs.
#include <string.h>

#include "writer/core/context.h"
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

void pdw_cipher_piece(PdwContext* ctx, unsigned char* bytes, size_t length) {
  if (!pdw_cipher_enabled(ctx) || ctx->encryption.kind == PDW_ENCRYPTION_AES) return;
  pdw_crypt_buffer_rc4(ctx, bytes, length, bytes);
}

int pdw_cipher_end(PdwContext* ctx, size_t body_offset) {
  if (!pdw_cipher_enabled(ctx) || ctx->encryption.kind != PDW_ENCRYPTION_AES) return 1;
  PdwOutput* out = ctx->out.output;
  if (!out->start || body_offset > (size_t)(out->cursor - out->start)) {
    pdw_output_fail(ctx, PDW_ERR_STATE, "stream body lost");
    return 0;
  }
  size_t length = (size_t)(out->cursor - out->start) - body_offset;
  size_t total = pdw_aes_encrypted_size(length);
  // The body stays in the buffer: no flush happens while it is open.
  if (!total || !pdw_output_reserve(ctx, total - length)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no room to encrypt a stream body");
    return 0;
  }
  unsigned char* body = out->start + body_offset;
  size_t grown = 0;
  if (!aes_encrypt_object_data(ctx, body, length, (size_t)(out->end - body), out->object_number,
                               out->generation, &grown)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "stream body encryption failed");
    return 0;
  }
  out->cursor += grown;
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
  if (!copy) return 0;
  if (length) memcpy(copy, bytes, length);
  *out = copy;
  *out_length = length;
  return 1;
}
