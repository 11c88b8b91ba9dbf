// Encryption settings of the document being written, taken over from a
// source file by the program layer: kind, /Encrypt number, file key and the
// identifier elements that the keys were made with.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/standard_security.h"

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

int pdw_repeat_encryption(PdwContext* ctx, const PdwRepeatedEncryption* source) {
  if (!pdw_context_valid(ctx) || !source) return 0;
  if (ctx->writing_mode != PDW_WRITING_NEW_FILE || ctx->existing.base != 0) return 0;
  int32_t kind = source->kind == PDW_ENCRYPTION_AES ? PDW_ENCRYPTION_AES : PDW_ENCRYPTION_RC4;
  if (source->kind == PDW_ENCRYPTION_NONE) return 0;
  if (!pdw_revision_supported(source->revision, source->key_length)) return 0;
  if (kind == PDW_ENCRYPTION_AES && (source->revision != 4 || source->key_length != 16)) return 0;

  PdwEncryptionState block = ctx->encryption;
  block.kind = kind;
  block.encrypt_number = 0;
  block.revision = source->revision;
  block.key_length = source->key_length;
  block.permissions = source->permissions;
  memset(block.key, 0, sizeof block.key);
  memcpy(block.key, source->key, (size_t)source->key_length);
  memcpy(block.owner_value, source->owner_value, 32);
  memcpy(block.user_value, source->user_value, 32);
  memcpy(block.id_first, source->id, 16);
  memcpy(block.id_second, source->id, 16);
  pdw_store_password(&block, 0, NULL, 0);
  pdw_store_password(&block, 1, NULL, 0);
  // The key must be the one that U was made with, or no password would
  // open the file written with it.
  unsigned char made[32];
  int fits = pdw_user_value_from_key(&block, made) &&
             memcmp(made, block.user_value, source->revision == 2 ? 32 : 16) == 0;
  // The document's version rises to what the encryption needs; a header
  // that has left the output for good refuses it (reported).
  if (fits)
    fits = pdw_need_version(ctx, pdw_encryption_version(kind, block.revision), "encryption");
  if (fits) ctx->encryption = block;
  pdw_wipe(made, sizeof made);
  pdw_wipe(&block, sizeof block);
  return fits;
}
