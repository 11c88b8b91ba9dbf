// Encryption of the strings inside object texts written to an encrypted
// document: each string is encrypted for the object that holds it.
#ifndef SHEAF_APP_COPY_OBJECT_STRING_CIPHER_H
#define SHEAF_APP_COPY_OBJECT_STRING_CIPHER_H

#include <cstddef>
#include <vector>

struct PdwContext;

// Encrypts count bytes for the writer's document and its output's current
// object (number with the object-number base, generation): AES-128 (a
// 16-byte initialisation vector first, then the padded cipher text) or RC4
// under the object's key. Gives 1 when the bytes
// were encrypted, 0 when the document is not encrypted (nothing done), -1
// when encryption failed.
int encrypt_object_string(PdwContext* writer, const unsigned char* bytes, size_t count,
                          std::vector<unsigned char>* out);

#endif  // SHEAF_APP_COPY_OBJECT_STRING_CIPHER_H
