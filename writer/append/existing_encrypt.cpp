// The encryption of the existing file: the standard security handler with
// RC4 (revisions 2 and 3) is loaded into the context's encryption block and
// the password given for the open is checked against it (as the user
// password, then as the owner password). Crypt filters (AES) are refused.
#include <string.h>

#include "writer/core/context.h"
#include "writer/security/standard_security.h"

namespace {

// The 32-byte O or U value of the dictionary. Result 1, or 0 when the key
// is absent or its string is shorter.
int read_password_value(PdwContext* ctx, const char* dict, const char* key, unsigned char out[32]) {
  PdwSyntaxEntry entry;
  if (!pdw_dict_get(dict, key, &entry)) return 0;
  PdwText value;
  pdw_text_init(&value);
  int ok = pdw_decode_string_value(ctx, entry.value, entry.value_end, &value, NULL, NULL) &&
           value.length >= 32;
  if (ok) memcpy(out, value.data, 32);
  pdw_text_free(ctx, &value);
  return ok;
}

// Fills block from the dictionary text. Result 1, or 0 with the reason
// reported.
int read_encrypt_values(PdwRawFile* file, const char* dict, PdwEncryptionState* block) {
  PdwContext* ctx = file->ctx;
  PdwSyntaxEntry filter;
  if (!pdw_dict_get(dict, "/Filter", &filter) || filter.value_end - filter.value != 9 ||
      memcmp(filter.value, "/Standard", 9) != 0) {
    pdw_raw_fault(file, PDW_ERR_FORMAT,
                  "the file is encrypted by a handler other than the standard one");
    return 0;
  }
  int64_t version = 0, revision = 0, length = 40, permissions = 0;
  pdw_dict_integer(dict, "/V", &version);
  if (pdw_dict_has(dict, "/CF") || version > 2) {
    pdw_raw_fault(file, PDW_ERR_FORMAT,
                  "the file is encrypted with crypt filters (AES), which cannot be appended to");
    return 0;
  }
  if (!pdw_dict_integer(dict, "/R", &revision) || (revision != 2 && revision != 3)) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the file's encryption revision is not 2 or 3");
    return 0;
  }
  if (pdw_dict_has(dict, "/Length") && !pdw_dict_integer(dict, "/Length", &length)) length = 0;
  int32_t key_length = length % 8 == 0 ? (int32_t)(length / 8) : 0;
  if (revision == 2) key_length = 5;
  if (!pdw_revision_supported((int32_t)revision, key_length)) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the file's encryption key length is not supported");
    return 0;
  }
  if (!pdw_dict_integer(dict, "/P", &permissions) ||
      !read_password_value(ctx, dict, "/O", block->owner_value) ||
      !read_password_value(ctx, dict, "/U", block->user_value)) {
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the /Encrypt dictionary lacks /P, /O or /U");
    return 0;
  }
  // /P is a 32-bit word, written signed or unsigned.
  block->permissions = (int32_t)(uint32_t)((uint64_t)permissions & 0xFFFFFFFFu);
  block->revision = (int32_t)revision;
  block->key_length = key_length;
  return 1;
}

}  // namespace

int pdw_read_existing_encrypt(PdwContext* ctx, PdwRawFile* file, int32_t number) {
  PdwText dict;
  pdw_text_init(&dict);
  if (!pdw_read_raw_object(file, number, &dict, NULL)) {
    pdw_text_free(ctx, &dict);
    pdw_raw_fault(file, PDW_ERR_FORMAT, "the /Encrypt dictionary cannot be read");
    return 0;
  }
  PdwEncryptionState* block = &ctx->encryption;
  int ok = read_encrypt_values(file, dict.data, block);
  pdw_text_free(ctx, &dict);
  if (ok && ctx->raw.id_length != 16) {
    pdw_raw_fault(file, PDW_ERR_FORMAT,
                  "the encrypted file has no 16-byte identifier to make its key with");
    ok = 0;
  }
  if (ok) {
    block->kind = PDW_ENCRYPTION_RC4;
    block->encrypt_number = number;
    pdw_store_password(block, 0, ctx->raw.password, ctx->raw.password_length);
    pdw_store_password(block, 1, ctx->raw.password, ctx->raw.password_length);
    ok = pdw_check_password(ctx);
    pdw_store_password(block, 0, NULL, 0);
    pdw_store_password(block, 1, NULL, 0);
    if (!ok) pdw_raw_fault(file, PDW_ERR_STATE, "the password does not open the file");
  }
  if (!ok) {
    block->kind = PDW_ENCRYPTION_NONE;
    pdw_wipe(block->key, sizeof block->key);
  }
  return ok;
}
