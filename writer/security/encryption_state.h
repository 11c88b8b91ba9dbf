// Encryption settings of a writer context.
#ifndef SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H
#define SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H

#include <stdint.h>

#include "writer/security/object_crypt.h"

// Group 24.
struct PdwEncryptionState {
  int32_t kind;            // 0 none, 3 AES-128, any other value RC4
  int32_t encrypt_number;  // /Encrypt object number
  int32_t permissions;     // -4 at creation
  int32_t key_length;      // file key length in bytes
  unsigned char key[32];   // file key
  unsigned char id_first[16];
  unsigned char id_second[16];
  // Source of AES initialisation vectors; null: fresh random bytes.
  PdwIvSource iv_source;
  void* iv_user;
};

#endif  // SHEAF_WRITER_SECURITY_ENCRYPTION_STATE_H
