// Test-only AES-128 decryption (the writer itself never decrypts), for
// checking what the writer encrypts.
#ifndef SHEAF_TESTS_SUPPORT_AES_DECRYPT_H
#define SHEAF_TESTS_SUPPORT_AES_DECRYPT_H

#include <string>

// One 16-byte block under a 16-byte key.
void test_aes128_decrypt_block(const unsigned char key[16], const unsigned char in[16],
                               unsigned char out[16]);

// data: a 16-byte vector followed by CBC ciphertext padded with 1 to 16 bytes
// that each hold the padding length. Returns false when the length or the
// padding is wrong.
bool test_aes128_cbc_decrypt(const unsigned char key[16], const std::string& data,
                             std::string* plain);

// The same for one object's string or stream of an AES document: the object
// key is derived from the file key, object number and generation.
bool test_decrypt_aes_object(const unsigned char file_key[16], int object_number, int generation,
                             const std::string& data, std::string* plain);

#endif  // SHEAF_TESTS_SUPPORT_AES_DECRYPT_H
