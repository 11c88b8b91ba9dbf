// The values of the standard security handler made from passwords: O, the
// file key and U, and the user password recovered from O (ISO 32000-1,
// Algorithms 2 to 5 and 7). Everything works on explicit lengths.
#include <string.h>

#include "writer/core/context.h"
#include "writer/security/md5.h"
#include "writer/security/rc4.h"
#include "writer/security/standard_security.h"

const unsigned char kPdwPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void pdw_wipe(void* bytes, size_t length) {
  volatile unsigned char* p = (volatile unsigned char*)bytes;
  while (length--) *p++ = 0;
}

void pdw_pad_password(const unsigned char* password, size_t length, unsigned char out[32]) {
  if (!password) length = 0;
  if (length > 32) length = 32;
  if (length) memcpy(out, password, length);
  memcpy(out + length, kPdwPasswordPadding, 32 - length);
}

void pdw_store_password(PdwEncryptionState* block, int which, const void* password, size_t length) {
  unsigned char* field = which == 0 ? block->owner_password : block->user_password;
  size_t* field_length = which == 0 ? &block->owner_password_length : &block->user_password_length;
  if (!password) length = 0;
  if (length > 32) length = 32;
  pdw_wipe(field, 32);
  if (length) memcpy(field, password, length);
  *field_length = length;
}

int pdw_revision_supported(int32_t revision, int32_t key_length) {
  if (revision == 2) return key_length == 5;
  if (revision == 3 || revision == 4) return key_length >= 5 && key_length <= 16;
  return 0;
}

int32_t pdw_encryption_version(int32_t kind, int32_t revision) {
  if (kind == PDW_ENCRYPTION_AES) return 16;
  if (revision >= 4) return 15;
  return revision == 3 ? 14 : 11;
}

namespace {

// RC4 over 32 bytes in place with the key made of the first n bytes of
// base, each XOR mask.
void rc4_pass(const unsigned char* base, int n, unsigned mask, unsigned char data[32]) {
  unsigned char key[16];
  for (int i = 0; i < n; i++) key[i] = (unsigned char)(base[i] ^ mask);
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)n, key);
  pdw_rc4_crypt(&rc4, 32, data, data);
  pdw_wipe(key, sizeof key);
  pdw_wipe(&rc4, sizeof rc4);
}

// The RC4 key that O is made with (Algorithm 3, steps a to d): MD5 of the
// padded owner password, 50 more rounds from revision 3 on. When O is made
// (making 1), an empty owner password stands for the user password: O made
// from the padding string alone would give owner rights to anyone. A check
// takes the owner password as it is.
void owner_rc4_key(const PdwEncryptionState* block, int making, unsigned char digest[16]) {
  unsigned char padded[32];
  if (block->owner_password_length > 0 || !making)
    pdw_pad_password(block->owner_password, block->owner_password_length, padded);
  else
    pdw_pad_password(block->user_password, block->user_password_length, padded);
  pdw_md5_digest(padded, 32, digest);
  // Each round hashes the key length's first bytes, as for the file key:
  // readers expect this with keys shorter than 16 bytes.
  if (block->revision >= 3)
    for (int i = 0; i < 50; i++) pdw_md5_digest(digest, (size_t)block->key_length, digest);
  pdw_wipe(padded, sizeof padded);
}

}  // namespace

int pdw_compute_owner_value(PdwEncryptionState* block) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  int n = block->key_length;
  unsigned char digest[16], value[32];
  owner_rc4_key(block, 1, digest);
  pdw_pad_password(block->user_password, block->user_password_length, value);
  rc4_pass(digest, n, 0, value);
  if (block->revision >= 3)
    for (unsigned i = 1; i <= 19; i++) rc4_pass(digest, n, i, value);
  memcpy(block->owner_value, value, 32);
  pdw_wipe(digest, sizeof digest);
  pdw_wipe(value, sizeof value);
  return 1;
}

int pdw_compute_file_key(PdwEncryptionState* block, const unsigned char* password, size_t length) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  int n = block->key_length;
  unsigned char padded[32], p[4], digest[16];
  pdw_pad_password(password, length, padded);
  uint32_t word = (uint32_t)block->permissions;
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(word >> (8 * i));
  PdwMd5Context md5;
  pdw_md5_init(&md5);
  pdw_md5_update(&md5, padded, 32);
  pdw_md5_update(&md5, block->owner_value, 32);
  pdw_md5_update(&md5, p, 4);
  pdw_md5_update(&md5, block->id_first, 16);
  pdw_md5_final(digest, &md5);
  if (block->revision >= 3)
    for (int i = 0; i < 50; i++) pdw_md5_digest(digest, (size_t)n, digest);
  memset(block->key, 0, sizeof block->key);
  memcpy(block->key, digest, (size_t)n);
  pdw_wipe(padded, sizeof padded);
  pdw_wipe(digest, sizeof digest);
  return 1;
}

int pdw_user_value_from_key(const PdwEncryptionState* block, unsigned char out[32]) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  int n = block->key_length;
  if (block->revision == 2) {
    memcpy(out, kPdwPasswordPadding, 32);
    rc4_pass(block->key, n, 0, out);
    return 1;
  }
  unsigned char digest[16];
  PdwMd5Context md5;
  pdw_md5_init(&md5);
  pdw_md5_update(&md5, kPdwPasswordPadding, 32);
  pdw_md5_update(&md5, block->id_first, 16);
  pdw_md5_final(digest, &md5);
  memset(out, 0, 32);
  memcpy(out, digest, 16);
  // Only the first 16 bytes are encrypted; the passes run over 32 bytes of
  // which the last 16 are then cleared again.
  for (unsigned i = 0; i <= 19; i++) rc4_pass(block->key, n, i, out);
  memset(out + 16, 0, 16);
  return 1;
}

namespace {

// U from the user password: the file key first, then the value it makes.
int compute_user_value(PdwEncryptionState* block) {
  if (!pdw_compute_file_key(block, block->user_password, block->user_password_length)) return 0;
  return pdw_user_value_from_key(block, block->user_value);
}

}  // namespace

int pdw_compute_user_value_r2(PdwEncryptionState* block) {
  return block->revision == 2 && compute_user_value(block);
}

int pdw_compute_user_value_r3(PdwEncryptionState* block) {
  return block->revision >= 3 && compute_user_value(block);
}

int pdw_recover_user_password(const PdwEncryptionState* block, unsigned char out[32]) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  int n = block->key_length;
  unsigned char digest[16];
  owner_rc4_key(block, 0, digest);
  memcpy(out, block->owner_value, 32);
  if (block->revision >= 3)
    for (unsigned i = 19; i >= 1; i--) rc4_pass(digest, n, i, out);
  rc4_pass(digest, n, 0, out);
  pdw_wipe(digest, sizeof digest);
  return 1;
}
