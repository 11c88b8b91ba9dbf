// Per-object encryption over a writer context.
#include "writer/security/object_cipher.h"

#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/rc4.h"

namespace {

// Gives 0 for a length outside 1..32, so callees never get a length past the end of the 32-byte
// key array.
int valid_key_length(const PdwContext* ctx) {
  int n = ctx->encryption.key_length;
  return n > 0 && n <= (int)sizeof ctx->encryption.key ? n : 0;
}

}  // namespace

// Derives the object key from the file key and the object number and generation already in the
// output record. It then restarts the record's RC4 state with the n bytes returned and wipes the
// derived key from the stack.
int pdw_set_object_key(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (!out) return 0;
  unsigned char key[16];
  int n = pdw_rc4_object_key(ctx->encryption.key, valid_key_length(ctx), out->object_number,
                             out->generation, key);
  if (n <= 0) return 0;
  pdw_rc4_init(&out->cipher.rc4, (size_t)n, key);
  memset(key, 0, sizeof key);
  return 1;
}

void pdw_crypt_buffer_rc4(PdwContext* ctx, const unsigned char* input, size_t length,
                          unsigned char* output) {
  PdwOutput* out = ctx->out.output;
  // Without an output record, or with zero length, output is left untouched and the key stream
  // does not advance.
  if (out && length) pdw_rc4_crypt(&out->cipher.rc4, length, input, output);
}

int put_aes_iv(PdwContext* ctx, unsigned char iv[16]) {
  PdwIvSource source = ctx->encryption.iv_source;
  // The source, when set, fills all 16 bytes and decides the result. Otherwise fresh random bytes
  // are used.
  return source ? source(ctx->encryption.iv_user, iv) : pdw_random_iv(NULL, iv);
}

void pdw_set_aes_iv_source(PdwContext* ctx, PdwIvSource source, void* user) {
  if (!pdw_context_valid(ctx)) return;
  ctx->encryption.iv_source = source;
  ctx->encryption.iv_user = user;
}

int aes_encrypt_object_data(PdwContext* ctx, unsigned char* data, size_t length, size_t capacity,
                            int32_t object_number, int32_t generation, size_t* growth) {
  size_t written = 0;
  // The same vector source as put_aes_iv is handed to the object encryption, so a source set for
  // tests governs these vectors too.
  if (!pdw_aes_encrypt_object(ctx->encryption.key, valid_key_length(ctx), object_number, generation,
                              data, length, capacity, &written, ctx->encryption.iv_source,
                              ctx->encryption.iv_user)) {
    return 0;
  }
  // written counts the vector and padding as well as the data, so the difference is the growth. It
  // is added to any growth the caller has already collected.
  if (growth) *growth += written - length;
  return 1;
}

int pdw_encrypt_object_string(PdwContext* ctx, int32_t object_number, int32_t generation,
                              const void* bytes, size_t length, unsigned char** out,
                              size_t* out_length) {
  *out = NULL;
  *out_length = 0;
  if (!pdw_context_valid(ctx) || ctx->encryption.kind == PDW_ENCRYPTION_NONE) return 0;
  PdwOutput* output = ctx->out.output;
  if (!output) return 0;
  // The output record now names this object. pdw_set_object_key reads it, so this must come first,
  // and the change stays after the call returns.
  output->object_number = object_number;
  output->generation = generation;
  if (ctx->encryption.kind == PDW_ENCRYPTION_AES) {
    size_t room = pdw_aes_encrypted_size(length);
    // A zero size from pdw_aes_encrypted_size counts as failure, and nothing is allocated.
    unsigned char* block = room ? (unsigned char*)pdw_alloc(ctx, room) : NULL;
    if (!block) return 0;
    if (length) memcpy(block, bytes, length);
    size_t grown = 0;
    // On failure the copy is freed and *out stays null.
    if (!aes_encrypt_object_data(ctx, block, length, room, object_number, generation, &grown)) {
      pdw_free(ctx, block);
      return 0;
    }
    *out = block;
    *out_length = length + grown;
    return 1;
  }
  // At least one byte is allocated, so an empty string still returns a non-null block with
  // *out_length 0.
  unsigned char* block = (unsigned char*)pdw_alloc(ctx, length ? length : 1);
  if (!block) return 0;
  // Every string starts its own key stream.
  if (!pdw_set_object_key(ctx)) {
    pdw_free(ctx, block);
    return 0;
  }
  pdw_crypt_buffer_rc4(ctx, (const unsigned char*)bytes, length, block);
  *out = block;
  *out_length = length;
  return 1;
}

int pdw_encrypt_current_object_string(PdwContext* ctx, const void* bytes, size_t length,
                                      unsigned char** out, size_t* out_length) {
  *out = NULL;
  *out_length = 0;
  // Encrypts under the object the output record currently names. pdw_encrypt_object_string writes
  // the same number and generation back unchanged.
  if (!pdw_context_valid(ctx) || !ctx->out.output) return 0;
  const PdwOutput* output = ctx->out.output;
  return pdw_encrypt_object_string(ctx, output->object_number, output->generation, bytes, length,
                                   out, out_length);
}
