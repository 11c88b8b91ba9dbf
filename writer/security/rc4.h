// RC4 stream cipher. Encryption and decryption are the same operation.
#ifndef SHEAF_WRITER_SECURITY_RC4_H
#define SHEAF_WRITER_SECURITY_RC4_H

#include <cstddef>
#include <cstdint>

struct PdwRc4State {
  uint32_t x, y;    // running indices, 0..255
  uint32_t s[256];  // the permutation, each entry 0..255
};

// Keys the state. A key of no bytes leaves the identity permutation.
void pdw_rc4_init(PdwRc4State* rc4, size_t key_length, const unsigned char* key);
// Runs the key stream over length bytes; input and output may be the same
// buffer. The state advances, so successive calls continue one key stream.
void pdw_rc4_crypt(PdwRc4State* rc4, size_t length, const unsigned char* input,
                   unsigned char* output);

#endif  // SHEAF_WRITER_SECURITY_RC4_H
