// Encryption settings of a writer context.
#ifndef SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H
#define SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "writer/security/object_crypt.h"

// Encryption: the settings and keys of an encrypted document.
struct PdwEncryptionState {
  int32_t kind;            // 0 none, 3 AES-128, any other value RC4
  int32_t encrypt_number;  // /Encrypt object number
  int32_t permissions;     // /P; -4 at creation
  int32_t key_length;      // file key length in bytes
  int32_t revision;        // /R the values below were made for (2, 3 or 4); 0 unknown
  unsigned char key[32];   // file key
  unsigned char id_first[16];
  unsigned char id_second[16];
  unsigned char owner_value[32];  // O
  unsigned char user_value[32];   // U
  // Passwords checked by pdw_check_password, with their lengths (at most
  // 32 bytes each; no terminating NUL is kept or relied on). Setting up
  // encryption clears them once O and U are made.
  unsigned char owner_password[32];
  size_t owner_password_length;
  unsigned char user_password[32];
  size_t user_password_length;
  // Source of AES initialisation vectors; null: fresh random bytes.
  PdwIvSource iv_source;
  void* iv_user;
};

// The document's encryption as a source file had it (the update of a parsed
// document): kind (PDW_ENCRYPTION_*), /Encrypt object number, file key
// (key_length bytes, at most 32 of them kept; a longer length is kept as
// given and makes every encryption fail). A null key leaves the key as it
// is.
void pdw_set_encryption(PdwContext* ctx, int32_t kind, int32_t encrypt_number,
                        const unsigned char* key, int32_t key_length);
// The first (which 0) or second (which 1) file-identifier element used for
// the keys: up to 16 bytes of bytes.
void pdw_set_encryption_id(PdwContext* ctx, int which, const void* bytes, size_t length);

#endif  // SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H
