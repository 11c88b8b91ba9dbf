// The per-object cipher stage of the stream chain (deflate -> cipher ->
// buffer) and of encrypted strings: the one place where the output layer
// calls the security handler's per-object encryption.
//
// Without encryption (kind 0) the bytes pass unchanged. Until the security
// handler is linked in here, an encrypted document fails cleanly instead of
// writing plain text where cipher text belongs.
#include <string.h>

#include "pdw.h"

int pdw_cipher_enabled(const PdwContext* ctx) {
  return ctx->encryption.kind != PDW_ENCRYPTION_NONE;
}

int pdw_cipher_begin(PdwContext* ctx, int32_t object_number, int32_t generation) {
  PdwOutput* out = ctx->out.output;
  out->object_number = object_number;
  out->generation = generation;
  if (!pdw_cipher_enabled(ctx)) return 1;
  // Security handler: derive the object's key here (RC4 kinds).
  pdw_output_fail(ctx, PDW_ERR_STATE, "encryption is not available");
  return 0;
}

void pdw_cipher_piece(PdwContext* ctx, unsigned char* bytes, size_t length) {
  (void)bytes;
  (void)length;
  if (!pdw_cipher_enabled(ctx)) return;
  // Security handler: RC4 over the piece, in place (RC4 kinds).
  pdw_output_fail(ctx, PDW_ERR_STATE, "encryption is not available");
}

int pdw_cipher_end(PdwContext* ctx, size_t body_offset) {
  (void)body_offset;
  if (!pdw_cipher_enabled(ctx)) return 1;
  // Security handler: AES over the whole body in the buffer (kind 3).
  pdw_output_fail(ctx, PDW_ERR_STATE, "encryption is not available");
  return 0;
}

int pdw_cipher_string(PdwContext* ctx, const unsigned char* bytes, size_t length,
                      unsigned char** out, size_t* out_length) {
  *out = NULL;
  *out_length = 0;
  if (pdw_cipher_enabled(ctx)) {
    // Security handler: encrypt the string for the current object.
    pdw_output_fail(ctx, PDW_ERR_STATE, "encryption is not available");
    return 0;
  }
  unsigned char* copy = (unsigned char*)pdw_alloc(ctx, length ? length : 1);
  if (!copy) return 0;
  if (length) memcpy(copy, bytes, length);
  *out = copy;
  *out_length = length;
  return 1;
}
