// Encryption settings of the document being written, taken over from a
// source file by the program layer: kind, /Encrypt number, file key and the
// identifier elements that the keys were made with.
#include <string.h>

#include "writer/core/context.h"

void pdw_set_encryption(PdwContext* ctx, int32_t kind, int32_t encrypt_number,
                        const unsigned char* key, int32_t key_length) {
  if (!pdw_context_valid(ctx)) return;
  PdwEncryptionState* e = &ctx->encryption;
  e->kind = kind;
  e->encrypt_number = encrypt_number;
  if (!key) return;
  size_t n = key_length > 0 ? (size_t)key_length : 0;
  if (n > sizeof e->key) n = sizeof e->key;
  memcpy(e->key, key, n);
  e->key_length = key_length;
}

void pdw_set_encryption_id(PdwContext* ctx, int which, const void* bytes, size_t length) {
  if (!pdw_context_valid(ctx) || !bytes) return;
  unsigned char* element = which == 0 ? ctx->encryption.id_first : ctx->encryption.id_second;
  memcpy(element, bytes, length < 16 ? length : 16);
}

int pdw_encryption_repeatable(const PdwContext* ctx) {
  return pdw_context_valid(ctx) && ctx->encryption.encrypt_number != 0 &&
         ctx->encryption.key_length > 0;
}
