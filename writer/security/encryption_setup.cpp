// Switching encryption on for a new document: permissions, passwords, the
// file identifier, O, U and the file key, all made before the first object.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/md5.h"
#include "writer/security/standard_security.h"

int32_t* pdw_add_permission_bit(int32_t* word, int32_t bit) {
  if (word && bit >= 1 && bit <= 32) *word = (int32_t)((uint32_t)*word | (1u << (bit - 1)));
  return word;
}

void pdw_clear_encryption(PdwContext* ctx) {
  PdwEncryptionState* e = &ctx->encryption;
  PdwIvSource source = e->iv_source;
  void* user = e->iv_user;
  pdw_wipe(e, sizeof *e);
  e->kind = PDW_ENCRYPTION_NONE;
  e->permissions = -4;
  e->iv_source = source;
  e->iv_user = user;
}

int pdw_make_document_id(PdwContext* ctx) {
  // Fresh random bytes (the digest is created with them), then the first
  // five information texts that are set.
  PdwMd5Context* md5 = (PdwMd5Context*)pdw_id_digest_create(ctx);
  if (!md5) return 0;
  for (int slot = 0; slot < 5; slot++) {
    const PdwInfoValue* value = &ctx->info.values[slot];
    if (value->bytes) pdw_md5_update(md5, value->bytes, value->length);
  }
  unsigned char id[16];
  pdw_md5_final(id, md5);
  pdw_free(ctx, md5);
  memcpy(ctx->encryption.id_first, id, 16);
  memcpy(ctx->encryption.id_second, id, 16);
  return 1;
}

namespace {

// 1 when an object of the document has been written already: its strings
// and streams would be in clear text beside encrypted ones.
int objects_written(const PdwContext* ctx) {
  for (int32_t i = 1; i <= ctx->objects.count; i++)
    if (ctx->objects.offsets && ctx->objects.offsets[i] >= 0) return 1;
  return 0;
}

}  // namespace

int pdw_setup_encryption(PdwContext* ctx, int32_t kind, int32_t permissions, int32_t key_length,
                         const void* owner, size_t owner_length, const void* user,
                         size_t user_length) {
  if (!pdw_context_valid(ctx)) return 0;
  if (kind == PDW_ENCRYPTION_NONE) {
    pdw_clear_encryption(ctx);
    return 1;
  }
  if (ctx->writing_mode != PDW_WRITING_NEW_FILE || ctx->existing.base != 0) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "encryption is set up for new files only");
    return 0;
  }
  if (pdw_current_scope(ctx) == PDW_SCOPE_OBJECT || objects_written(ctx)) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "encryption is set up before the first object");
    return 0;
  }
  int32_t revision;
  if (kind == PDW_ENCRYPTION_AES) {
    revision = 4;
  } else {
    kind = PDW_ENCRYPTION_RC4;
    revision = key_length == 5 ? 2 : 3;
  }
  if ((key_length != 5 && key_length != 16) || (kind == PDW_ENCRYPTION_AES && key_length != 16)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "key length %d not supported", key_length);
    return 0;
  }
  // The document's version rises to what the encryption needs; a header
  // that has left the output for good can no longer say so (reported).
  if (!pdw_need_version(ctx, pdw_encryption_version(kind, revision), "encryption")) return 0;
  // The identifier goes into the keys, so it is made first.
  if (!pdw_make_document_id(ctx)) return 0;

  PdwEncryptionState block = ctx->encryption;
  block.kind = kind;
  block.encrypt_number = 0;
  block.revision = revision;
  block.key_length = key_length;
  // Bits 1-2 cleared; 7-8 and 13-32 set; the others as given.
  block.permissions = (int32_t)(((uint32_t)permissions & 0xFFFFFFFCu) | 0xFFFFF0C0u);
  pdw_store_password(&block, 0, owner, owner_length);
  pdw_store_password(&block, 1, user, user_length);
  int ok = pdw_compute_owner_value(&block) &&
           (revision == 2 ? pdw_compute_user_value_r2(&block) : pdw_compute_user_value_r3(&block));
  // The passwords are not needed again.
  pdw_store_password(&block, 0, NULL, 0);
  pdw_store_password(&block, 1, NULL, 0);
  if (ok) ctx->encryption = block;
  pdw_wipe(&block, sizeof block);
  return ok;
}
